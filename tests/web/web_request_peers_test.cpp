// SendWebRequest end to end against real peers on loopback: nginx (Basic
// authentication, a redirect, a large body, https from a test authority) and
// tinyproxy as a proxy with Basic authentication.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/winhttp_testing.h"
#include "test_support/real_peers.h"
#include "test_support/request_call.h"
#include "test_support/winhttp_double.h"
#include "web/web_request.h"

namespace lantrel {
namespace {

using test::Gbk;
using test::kKeptText;
using test::NginxPeer;
using test::RequestCall;
using test::TinyproxyPeer;

// Starts an nginx peer for each test, or skips the test with the reason NginxPeer::Missing
// reports.
class WebRequestPeersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto missing = NginxPeer::Missing()) GTEST_SKIP() << *missing;
    nginx_ = std::make_unique<NginxPeer>();
  }

  [[nodiscard]] Text Http(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(nginx_->httpPort()) + path;
  }
  // Names the peer by kServerName, so a test maps that name to loopback with WinHttpTestResolve
  // before using it.
  [[nodiscard]] Text Https(const std::string& path) const {
    return "https://" + std::string(NginxPeer::kServerName) + ":" + std::to_string(nginx_->httpsPort()) + path;
  }
  // A GET with a 10-second time-out; callers set the rest before Run.
  static RequestCall Get(const Text& url) {
    RequestCall call;
    call.url = url;
    call.timeoutSeconds = 10;
    return call;
  }

  // Declared before nginx_, so nginx_ is destroyed first and the peer stops while the hooks are
  // still in place.
  testing::ScopedWinHttpTestHooks hooks_;
  std::unique_ptr<NginxPeer> nginx_;
};

TEST_F(WebRequestPeersTest, ServerBasicAuthentication) {
  struct Case {
    const char* name;
    std::optional<Text> user;
    std::optional<Text> password;
    Text status;
    Text result;
  };
  // The rows with a wrong or missing password get 401 and leave result empty, so only their status
  // is checked.
  const Case cases[] = {
      {"right password", Text(NginxPeer::kUser), Text(NginxPeer::kPassword), "200 OK", "the secret\n"},
      {"wrong password", Text(NginxPeer::kUser), Text("wrong"), "401 Unauthorized", {}},
      // Only a user: no credentials go out at all.
      {"user alone", Text(NginxPeer::kUser), {}, "401 Unauthorized", {}},
  };
  for (const Case& c : cases) {
    RequestCall call = Get(Http("/auth/secret.txt"));
    call.serverUser = c.user;
    call.serverPassword = c.password;
    call.Run();
    EXPECT_EQ(call.statusText, c.status) << c.name;
    if (!c.result.empty()) {
      EXPECT_EQ(call.result, c.result) << c.name;
    }
  }
}

// The same url twice. Followed by default, the call ends at the 200 answer and its headers. With
// disableRedirects, the 302 comes back and redirectTarget holds the full url of /hello.txt on the
// peer.
TEST_F(WebRequestPeersTest, RedirectFollowedOrHandedOut) {
  RequestCall followed = Get(Http("/redirect"));
  followed.Run();
  EXPECT_EQ(followed.statusText, "200 OK");
  EXPECT_EQ(followed.result, "hello from nginx\n");
  // The headers are those of the final answer, which has no Location line.
  EXPECT_EQ(followed.redirectTarget, kKeptText);
  // rfind with position 0 checks that the headers start with the final status line.
  EXPECT_EQ(followed.responseHeaders.rfind("HTTP/1.1 200 OK\r\n", 0), 0U) << followed.responseHeaders;

  RequestCall stopped = Get(Http("/redirect"));
  stopped.disableRedirects = true;
  stopped.Run();
  EXPECT_EQ(stopped.statusText, "302 Moved Temporarily");
  EXPECT_EQ(stopped.redirectTarget, Http("/hello.txt"));
}

// Until the peer's CA file is trusted, the TLS handshake fails, which surfaces as send failure 711
// with empty text. Once it is trusted, the same url succeeds.
TEST_F(WebRequestPeersTest, HttpsWithTheTestAuthority) {
  testing::WinHttpTestResolve(NginxPeer::kServerName, nginx_->httpsPort(), "127.0.0.1");
  RequestCall untrusted = Get(Https("/hello.txt"));
  untrusted.Run();
  EXPECT_EQ(untrusted.result, "");
  EXPECT_EQ(untrusted.statusText, Gbk("711 发送请求失败!"));

  testing::WinHttpTestTrustCaFile(nginx_->caFile());
  RequestCall trusted = Get(Https("/hello.txt"));
  trusted.Run();
  EXPECT_EQ(trusted.statusText, "200 OK");
  EXPECT_EQ(trusted.result, "hello from nginx\n");
}

TEST_F(WebRequestPeersTest, LargeBody) {
  RequestCall call = Get(Http("/large.bin"));
  call.Run();
  EXPECT_EQ(call.statusText, "200 OK");
  // The size is checked first so the comparison below runs over exactly kLargeSize bytes.
  ASSERT_EQ(call.responseBytes.size(), NginxPeer::kLargeSize);
  std::size_t wrong = 0;
  // Mismatches are counted and checked once rather than with one check per byte.
  for (std::size_t i = 0; i < call.responseBytes.size(); ++i) {
    wrong += call.responseBytes[i] != static_cast<std::uint8_t>(NginxPeer::LargeByte(i));
  }
  EXPECT_EQ(wrong, 0U);
}

TEST_F(WebRequestPeersTest, ProxyBasicAuthentication) {
  // Needs tinyproxy as well; it forwards to the nginx peer started by SetUp.
  if (auto missing = TinyproxyPeer::Missing()) GTEST_SKIP() << *missing;
  const TinyproxyPeer proxy;
  const Text address = "127.0.0.1:" + std::to_string(proxy.port());
  struct Case {
    const char* name;
    std::optional<Text> user;
    std::optional<Text> password;
    Text status;
  };
  // tinyproxy answers a wrong password with 401 and a missing one with 407.
  const Case cases[] = {
      {"right password", Text(TinyproxyPeer::kUser), Text(TinyproxyPeer::kPassword), "200 OK"},
      {"wrong password", Text(TinyproxyPeer::kUser), Text("wrong"), "401 Unauthorized"},
      {"none", {}, {}, "407 Proxy Authentication Required"},
  };
  for (const Case& c : cases) {
    RequestCall call = Get(Http("/hello.txt"));
    // The proxy is given as host:port, with no scheme.
    call.proxyAddress = address;
    call.proxyUser = c.user;
    call.proxyPassword = c.password;
    call.Run();
    EXPECT_EQ(call.statusText, c.status) << c.name;
    if (c.status == "200 OK") {
      EXPECT_EQ(call.result, "hello from nginx\n") << c.name;
    }
  }

  // https through the proxy, with server credentials behind it.
  testing::WinHttpTestTrustCaFile(nginx_->caFile());
  // https through the proxy with both pairs of credentials: the proxy's to pass tinyproxy, and
  // nginx's for the /auth path behind it.
  RequestCall secure = Get("https://127.0.0.1:" + std::to_string(nginx_->httpsPort()) + "/auth/secret.txt");
  secure.proxyAddress = address;
  secure.proxyUser = TinyproxyPeer::kUser;
  secure.proxyPassword = TinyproxyPeer::kPassword;
  secure.serverUser = NginxPeer::kUser;
  secure.serverPassword = NginxPeer::kPassword;
  secure.Run();
  EXPECT_EQ(secure.statusText, "200 OK");
  EXPECT_EQ(secure.result, "the secret\n");
}

}  // namespace
}  // namespace lantrel
