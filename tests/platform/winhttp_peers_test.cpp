// The WinHTTP calls on libcurl against real peers on loopback: nginx (Basic authentication, redirects, a large
// body, https with a test authority) and tinyproxy (a proxy with Basic authentication).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/winhttp.h"
#include "platform/winhttp_testing.h"
#include "test_support/real_peers.h"
#include "test_support/winhttp_fetch.h"

namespace lantrel {
namespace {

using namespace std::string_literals;
using test::Call;
using test::Fetch;
using test::NginxPeer;
using test::TinyproxyPeer;
using test::Wide;

// This takes the raw headers up to the first CRLF. With no CRLF, find gives npos and the whole
// text is returned.
std::string StatusLine(const test::Outcome& out) { return out.rawHeaders.substr(0, out.rawHeaders.find("\r\n")); }

class NginxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test is skipped, with the reason Missing() gives, when the peer cannot be started.
    // nginx_ then stays null.
    if (auto missing = NginxPeer::Missing()) GTEST_SKIP() << *missing;
    nginx_ = std::make_unique<NginxPeer>();
  }

  std::string Http(const std::string& path) const {
    // The numeric loopback address needs no name lookup.
    return "http://127.0.0.1:" + std::to_string(nginx_->httpPort()) + path;
  }
  std::string Https(const std::string& path) const {
    return "https://" + std::string(NginxPeer::kServerName) + ":" + std::to_string(nginx_->httpsPort()) + path;
  }
  // The https name reaches nginx on loopback, and its certificate is trusted through the test authority.
  void TrustNginx() const {
    testing::WinHttpTestResolve(NginxPeer::kServerName, nginx_->httpsPort(), "127.0.0.1");
    testing::WinHttpTestTrustCaFile(nginx_->caFile());
  }

  testing::ScopedWinHttpTestHooks hooks_;
  // Members are destroyed in reverse order, so the peer is stopped before hooks_ is destroyed.
  std::unique_ptr<NginxPeer> nginx_;
};

TEST_F(NginxTest, BasicAuthentication) {
  struct Case {
    std::string name;
    std::optional<std::pair<std::u16string, std::u16string>> credentials;
    std::string status, body;
  };
  const Case cases[] = {
      {"right password", std::pair{Wide(NginxPeer::kUser), Wide(NginxPeer::kPassword)}, "HTTP/1.1 200 OK",
       "the secret\n"},
      {"wrong password", std::pair{Wide(NginxPeer::kUser), u"wrong"s}, "HTTP/1.1 401 Unauthorized", ""},
      {"none", std::nullopt, "HTTP/1.1 401 Unauthorized", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // .server carries the server credentials; nullopt sends none at all.
    const auto out = Fetch({.url = Wide(Http("/auth/secret.txt")), .server = c.credentials});
    ASSERT_TRUE(out.received);
    EXPECT_EQ(StatusLine(out), c.status);
    // Only the successful case compares its body; the 401 cases check just the status line.
    if (!c.body.empty()) {
      EXPECT_EQ(out.body, c.body);
    }
  }
}

TEST_F(NginxTest, RedirectFollowedOrHandedOut) {
  // Redirects are followed by default, so the final page comes back with a 200.
  auto out = Fetch({.url = Wide(Http("/redirect"))});
  ASSERT_TRUE(out.received);
  EXPECT_EQ(StatusLine(out), "HTTP/1.1 200 OK");
  EXPECT_EQ(out.body, "hello from nginx\n");

  // With redirects off, the 302 itself is handed out. Its Location names the plain http port of
  // the same peer.
  out = Fetch({.url = Wide(Http("/redirect")), .disableRedirects = true});
  ASSERT_TRUE(out.received);
  EXPECT_EQ(StatusLine(out), "HTTP/1.1 302 Moved Temporarily");
  EXPECT_NE(
      out.rawHeaders.find("\r\nLocation: http://127.0.0.1:" + std::to_string(nginx_->httpPort()) + "/hello.txt\r\n"),
      std::string::npos)
      << out.rawHeaders;
}

TEST_F(NginxTest, LargeBodyOverHttpAndHttps) {
  TrustNginx();
  // The same file must come through whole over both schemes, which is why the https name is
  // trusted first.
  for (const auto& url : {Http("/large.bin"), Https("/large.bin")}) {
    SCOPED_TRACE(url);
    const auto out = Fetch({.url = Wide(url)});
    ASSERT_TRUE(out.received);
    EXPECT_FALSE(out.readFailed);
    ASSERT_EQ(out.body.size(), NginxPeer::kLargeSize);
    std::size_t wrong = 0;
    // Mismatching bytes are counted rather than the strings compared, so a failure prints a
    // number, not megabytes.
    for (std::size_t i = 0; i < out.body.size(); ++i) wrong += out.body[i] != NginxPeer::LargeByte(i);
    EXPECT_EQ(wrong, 0u);
  }
}

TEST_F(NginxTest, HttpsIsVerifiedAgainstTheTrustedAuthorities) {
  // Without the test authority the certificate is not trusted: the request cannot be sent.
  testing::WinHttpTestResolve(NginxPeer::kServerName, nginx_->httpsPort(), "127.0.0.1");
  auto out = Fetch({.url = Wide(Https("/hello.txt"))});
  // Opening succeeds, and the untrusted certificate surfaces when the request is sent.
  EXPECT_TRUE(out.opened);
  EXPECT_FALSE(out.sent);

  testing::WinHttpTestTrustCaFile(nginx_->caFile());
  out = Fetch({.url = Wide(Https("/hello.txt"))});
  ASSERT_TRUE(out.received);
  EXPECT_EQ(out.body, "hello from nginx\n");

  // The certificate names lantrel.test and 127.0.0.1; another name for the same server does not match it.
  testing::WinHttpTestResolve("other.test", nginx_->httpsPort(), "127.0.0.1");
  out = Fetch({.url = Wide("https://other.test:" + std::to_string(nginx_->httpsPort()) + "/hello.txt")});
  // other.test reaches the same server, but the certificate does not name it, so sending fails
  // even with the authority trusted.
  EXPECT_FALSE(out.sent);
}

TEST_F(NginxTest, RedirectFromHttpsToHttpIsNotFollowed) {
  TrustNginx();
  // The 302 points to plain http. It is handed out as the response rather than followed, although
  // redirects are on.
  const auto out = Fetch({.url = Wide(Https("/to-http"))});
  ASSERT_TRUE(out.received);
  EXPECT_EQ(StatusLine(out), "HTTP/1.1 302 Moved Temporarily");
}

class TinyproxyTest : public NginxTest {
 protected:
  void SetUp() override {
    NginxTest::SetUp();
    // A skip from the base SetUp must end this SetUp too, or the proxy would still be started.
    if (IsSkipped()) return;
    if (auto missing = TinyproxyPeer::Missing()) GTEST_SKIP() << *missing;
    proxy_ = std::make_unique<TinyproxyPeer>();
  }
  // This is the bare host:port form; callers add "http=" where a per-scheme list is wanted.
  std::u16string ProxyName() const { return Wide("127.0.0.1:" + std::to_string(proxy_->port())); }

  std::unique_ptr<TinyproxyPeer> proxy_;
};

TEST_F(TinyproxyTest, ProxyBasicAuthentication) {
  struct Case {
    std::string name;
    std::optional<std::pair<std::u16string, std::u16string>> credentials;
    std::string status;
  };
  const Case cases[] = {
      {"right password", std::pair{Wide(TinyproxyPeer::kUser), Wide(TinyproxyPeer::kPassword)}, "HTTP/1.1 200 OK"},
      // tinyproxy answers a wrong password with 401, a missing one with 407.
      {"wrong password", std::pair{Wide(TinyproxyPeer::kUser), u"wrong"s}, "HTTP/1.0 401 Unauthorized"},
      {"none", std::nullopt, "HTTP/1.0 407 Proxy Authentication Required"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // .proxy carries the proxy credentials, and .proxyName the WinHTTP proxy list limited to http.
    const auto out =
        Fetch({.url = Wide(Http("/hello.txt")), .proxy = c.credentials, .proxyName = u"http=" + ProxyName()});
    ASSERT_TRUE(out.received);
    EXPECT_EQ(StatusLine(out), c.status);
    // Only a successful answer comes from the server behind the proxy, so only then is the body
    // compared.
    if (c.status.ends_with("200 OK")) {
      EXPECT_EQ(out.body, "hello from nginx\n");
    }
  }
}

TEST_F(TinyproxyTest, HttpsThroughTheProxyAndServerCredentialsBehindIt) {
  testing::WinHttpTestTrustCaFile(nginx_->caFile());
  // The same proxy credentials are reused for the https tunnel and for the request with server
  // credentials.
  const auto proxyCredentials = std::pair{Wide(TinyproxyPeer::kUser), Wide(TinyproxyPeer::kPassword)};
  // The proxy resolves the name itself, so the https url names the server by its address (in the certificate).
  auto out = Fetch({.url = Wide("https://127.0.0.1:" + std::to_string(nginx_->httpsPort()) + "/hello.txt"),
                    .proxy = proxyCredentials,
                    .proxyName = ProxyName()});
  ASSERT_TRUE(out.received);
  EXPECT_EQ(out.body, "hello from nginx\n");

  // A tunnel the proxy refuses (wrong password) leaves nothing to send the request through.
  out = Fetch({.url = Wide("https://127.0.0.1:" + std::to_string(nginx_->httpsPort()) + "/hello.txt"),
               .proxy = std::pair{Wide(TinyproxyPeer::kUser), u"wrong"s},
               .proxyName = ProxyName()});
  // Opening still succeeds; the refused tunnel surfaces when the request is sent.
  EXPECT_TRUE(out.opened);
  EXPECT_FALSE(out.sent);

  // Server and proxy credentials go together: the proxy takes its own, and the server's reach the
  // protected file through it.
  out = Fetch({.url = Wide(Http("/auth/secret.txt")),
               .server = std::pair{Wide(NginxPeer::kUser), Wide(NginxPeer::kPassword)},
               .proxy = proxyCredentials,
               .proxyName = u"http=" + ProxyName()});
  ASSERT_TRUE(out.received);
  EXPECT_EQ(out.body, "the secret\n");
}

}  // namespace
}  // namespace lantrel
