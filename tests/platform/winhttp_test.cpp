// The WinHTTP calls on libcurl, against a scripted server on 127.0.0.1.
#include "platform/winhttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "test_support/hex.h"
#include "test_support/scripted_http_server.h"
#include "test_support/winhttp_fetch.h"

namespace lantrel {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using test::Call;
using test::Fetch;
using test::HttpResponse;
using test::Narrow;
using test::RecordedRequest;
using test::ScriptedHttpServer;
using test::ScriptedResponse;
using test::Wide;

// A 200 response with no extra headers and the given body, "ok" by default.
std::string OkResponse(std::string_view body = "ok") { return HttpResponse("200 OK", {}, body); }

// ---- WinHttpCrackUrl ----

TEST(WinHttpCrackUrlTest, SplitsIntoPositionsInsideTheUrl) {
  // An absent or empty port yields the scheme's default: 80 for http, 443 for https.
  struct Case {
    std::u16string url;
    int scheme;
    std::u16string host;
    INTERNET_PORT port;
    std::u16string path, extra;
  };
  // The cases show that a query without a path leaves the path empty and that '#' before '?' keeps
  // the rest as extra info. User info is cut at the last '@'. IPv6 hosts keep their brackets, and
  // non-ASCII text and control characters in the path stay as given.
  const Case cases[] = {
      {u"http://example.com/a/b?x=1#f", INTERNET_SCHEME_HTTP, u"example.com", 80, u"/a/b", u"?x=1#f"},
      {u"HTTPS://h:8443", INTERNET_SCHEME_HTTPS, u"h", 8443, u"", u""},
      {u"https://h/", INTERNET_SCHEME_HTTPS, u"h", 443, u"/", u""},
      {u"http://h:/p", INTERNET_SCHEME_HTTP, u"h", 80, u"/p", u""},
      {u"http://h?q=1/2", INTERNET_SCHEME_HTTP, u"h", 80, u"", u"?q=1/2"},
      {u"http://h/p#frag?not-query", INTERNET_SCHEME_HTTP, u"h", 80, u"/p", u"#frag?not-query"},
      {u"http://user:pw@h:81/p", INTERNET_SCHEME_HTTP, u"h", 81, u"/p", u""},
      {u"http://a@b@h/p", INTERNET_SCHEME_HTTP, u"h", 80, u"/p", u""},
      {u"http://[::1]:8080/x", INTERNET_SCHEME_HTTP, u"[::1]", 8080, u"/x", u""},
      {u"http://\u4E2D\u6587.cn/\u8DEF?\u95EE", INTERNET_SCHEME_HTTP, u"\u4E2D\u6587.cn", 80, u"/\u8DEF", u"?\u95EE"},
      {u"http://h/a b\r\nc", INTERNET_SCHEME_HTTP, u"h", 80, u"/a b\r\nc", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.url));
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    // A length of -1 with a null pointer asks for that component as a pointer and length into the
    // url itself.
    parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength =
        static_cast<DWORD>(-1);
    ASSERT_TRUE(WinHttpCrackUrl(c.url.c_str(), static_cast<DWORD>(c.url.size()), 0, &parts));
    EXPECT_EQ(parts.nScheme, c.scheme);
    EXPECT_EQ(parts.nPort, c.port);
    // Every component points into the url itself.
    EXPECT_EQ(parts.lpszScheme, c.url.c_str());
    EXPECT_EQ(Narrow({parts.lpszHostName, parts.dwHostNameLength}), Narrow(c.host));
    EXPECT_EQ(Narrow({parts.lpszUrlPath, parts.dwUrlPathLength}), Narrow(c.path));
    EXPECT_EQ(Narrow({parts.lpszExtraInfo, parts.dwExtraInfoLength}), Narrow(c.extra));
    EXPECT_GE(parts.lpszHostName, c.url.c_str());
    // The extra info must end within the url, so no component reaches past the given length.
    EXPECT_LE(parts.lpszExtraInfo + parts.dwExtraInfoLength, c.url.c_str() + c.url.size());
    // User name and password were not asked for (length 0), so they are not taken.
    EXPECT_EQ(parts.lpszUserName, nullptr);
    EXPECT_EQ(parts.dwUserNameLength, 0u);
    EXPECT_EQ(parts.lpszPassword, nullptr);
  }
}

// The refused cases include an empty url, schemes other than http or https, a missing scheme or
// host, an empty host, a port that is out of range, zero or not numeric, a single slash, and an
// unclosed IPv6 bracket.
TEST(WinHttpCrackUrlTest, RefusesWhatItCannotSplit) {
  const std::u16string cases[] = {u"",
                                  u"ftp://h/",
                                  u"h/x",
                                  u"http://",
                                  u"http:///p",
                                  u"http://:80/",
                                  u"http://h:99999/",
                                  u"http://h:0/",
                                  u"http://h:1a/",
                                  u"http:/h",
                                  u"//h/p",
                                  u"http://[::1/",
                                  u"mailto:a@b"};
  for (const auto& url : cases) {
    SCOPED_TRACE(Narrow(url));
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    // Only host and path are asked for; the call must fail before either is returned.
    parts.dwHostNameLength = parts.dwUrlPathLength = static_cast<DWORD>(-1);
    EXPECT_FALSE(WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts));
  }
}

TEST(WinHttpCrackUrlTest, HonoursTheLengthAndTheRecordSize) {
  const std::u16string url = u"http://a.b/xyz";
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  ASSERT_TRUE(WinHttpCrackUrl(url.c_str(), 12, 0, &parts));
  EXPECT_EQ(Narrow({parts.lpszUrlPath, parts.dwUrlPathLength}), "/x");
  // Length 0: the url runs to its terminating zero.
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  ASSERT_TRUE(WinHttpCrackUrl(url.c_str(), 0, 0, &parts));
  EXPECT_EQ(Narrow({parts.lpszUrlPath, parts.dwUrlPathLength}), "/xyz");
  // A record size one byte short of URL_COMPONENTS is refused.
  parts.dwStructSize = sizeof parts - 1;
  EXPECT_FALSE(WinHttpCrackUrl(url.c_str(), 0, 0, &parts));
  // A null url is refused even with length 0.
  EXPECT_FALSE(WinHttpCrackUrl(nullptr, 0, 0, &parts));
}

// ---- the request as the server sees it ----

TEST(WinHttpRequestTest, ObjectNameIsEscapedSoItCannotChangeTheRequestLine) {
  struct Case {
    std::u16string object;
    std::string target;
  };
  // Spaces, control characters, '#' and the characters not allowed in a request target are written
  // as %XX. Non-ASCII text becomes its UTF-8 bytes escaped. Existing % sequences, even the invalid
  // "%zz", and dot segments pass unchanged, and a missing leading slash is added.
  const Case cases[] = {
      {u"/p?a=1\r\nX-Injected: yes", "/p?a=1%0D%0AX-Injected:%20yes"},
      {u"/p?q=a b#frag", "/p?q=a%20b%23frag"},
      {u"/a b/c?x=\"<>\\^`{|}\x7F", "/a%20b/c?x=%22%3C%3E%5C%5E%60%7B%7C%7D%7F"},
      {u"/\u4E2D?\u6587=\U0001F600", "/%E4%B8%AD?%E6%96%87=%F0%9F%98%80"},
      {u"/already%20escaped?%41=%zz", "/already%20escaped?%41=%zz"},
      {u"/dots/../x/./y", "/dots/../x/./y"},
      {u"/tab\there\x01", "/tab%09here%01"},
      {u"no-slash", "/no-slash"},
      {u" HTTP/1.1\r\nHost: evil", "/%20HTTP/1.1%0D%0AHost:%20evil"},
  };
  ScriptedHttpServer server({{.bytes = OkResponse()}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    // The server keeps every request of the whole loop, so each case checks that exactly one more
    // arrived.
    const std::size_t before = server.Requests().size();
    const std::u16string host = u"127.0.0.1";
    test::ScopedHandle session(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, u"", nullptr, 0));
    test::ScopedHandle connection(WinHttpConnect(session.get(), host.c_str(), server.port(), 0));
    test::ScopedHandle request(
        WinHttpOpenRequest(connection.get(), u"GET", c.object.c_str(), nullptr, nullptr, nullptr, 0));
    ASSERT_TRUE(request);
    ASSERT_TRUE(WinHttpSendRequest(request.get(), nullptr, 0, nullptr, 0, 0, 0));
    ASSERT_TRUE(WinHttpReceiveResponse(request.get(), nullptr));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), before + 1);
    // The escaped target must make up the whole request line, so an injected " HTTP/1.1" or CRLF
    // stays inside the path.
    EXPECT_EQ(requests.back().requestLine, "GET " + c.target + " HTTP/1.1");
    EXPECT_FALSE(requests.back().Header("X-Injected"));
    // The injected Host line stays inside the target, so only the one Host header the client adds
    // appears.
    EXPECT_EQ(requests.back().HeaderCount("Host"), 1u);
  }
}

TEST(WinHttpRequestTest, UrlFromTheCrackGoesOutAsOneEscapedRequestLine) {
  ScriptedHttpServer server({{.bytes = OkResponse()}});
  // The CRLF and '#' in the url survive the crack and go out escaped. The fragment is sent as %23
  // rather than dropped.
  const auto out = Fetch({.url = Wide(server.Url("/s?rid=MUSIC_1\r\nX-Injected: 1 2#x"))});
  ASSERT_TRUE(out.received);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].requestLine, "GET /s?rid=MUSIC_1%0D%0AX-Injected:%201%202%23x HTTP/1.1");
  EXPECT_FALSE(requests[0].Header("X-Injected"));
}

TEST(WinHttpRequestTest, VerbThatIsNoTokenIsRefused) {
  ScriptedHttpServer server({{.bytes = OkResponse()}});
  test::ScopedHandle session(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, u"", nullptr, 0));
  test::ScopedHandle connection(WinHttpConnect(session.get(), u"127.0.0.1", server.port(), 0));
  // A verb with CRLF, a space, or no characters is not an HTTP token and is refused when the
  // request is opened.
  for (const char16_t* verb : {u"GET / HTTP/1.1\r\nX: y\r\n", u"GE T", u""}) {
    SCOPED_TRACE(Narrow(verb));
    test::ScopedHandle request(WinHttpOpenRequest(connection.get(), verb, u"/", nullptr, nullptr, nullptr, 0));
    EXPECT_FALSE(request);
  }
}

// The header lines the server receives, without Host and Content-Length, which libcurl adds as WinHTTP does.
std::vector<std::string> SentHeaders(const RecordedRequest& request) {
  std::vector<std::string> lines;
  for (const auto& line : request.headerLines) {
    if (!line.starts_with("Host:") && !line.starts_with("Content-Length:")) lines.push_back(line);
  }
  return lines;
}

TEST(WinHttpRequestTest, HeaderBlockWithAddReplaceAndNothingOfLibcurlsOwn) {
  struct Case {
    std::string name;
    std::u16string block;
    std::string verb, body;
    std::vector<std::string> want;
  };
  // 2 << 20 is 2 MiB (2097152 bytes).
  const std::string bigBody(2 << 20, 'b');  // large enough that libcurl would ask for 100-continue
  const Case cases[] = {
      {"nothing given: no Accept, User-Agent, Content-Type or Expect", u"", "POST", bigBody, {}},
      {"a later line of a name replaces an earlier one, names ignoring case",
       u"X-A: 1\r\nAccept: text/html\r\nx-a: 2\r\nACCEPT: */*\r\n",
       "GET",
       "",
       {"X-A: 2", "Accept: */*"}},
      {"the routine's default block",
       Wide("User-Agent: Mozilla/5.0 (compatible; MSIE 9.0)\r\nAccept: text/html, */*\r\n"
            "Accept-Encoding: gbk, GB2312\r\nContent-Type: application/x-www-form-"
            "urlencoded\r\nCache-Control: no-cache\r\nCookie: a=1; b=2\r\n"),
       "POST",
       "k=v",
       {"User-Agent: Mozilla/5.0 (compatible; MSIE 9.0)", "Accept: text/html, */*", "Accept-Encoding: gbk, GB2312",
        "Content-Type: application/x-www-form-urlencoded", "Cache-Control: no-cache", "Cookie: a=1; b=2"}},
      {"an empty value removes the line", u"X-A: 1\r\nX-B: 2\r\nX-A:\r\n", "GET", "", {"X-B: 2"}},
      {"a lone LF or CR ends a line too", u"X-A: 1\nX-B: 2\rX-C: 3", "GET", "", {"X-A: 1", "X-B: 2", "X-C: 3"}},
      {"GBK text goes out as its bytes", u"X-Name: \u4E2D\u6587", "GET", "", {"X-Name: \xD6\xD0\xCE\xC4"}},
  };
  ScriptedHttpServer server({{.bytes = OkResponse()}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = server.Requests().size();
    const auto out = Fetch({.url = Wide(server.Url("/h")), .verb = Wide(c.verb), .headers = c.block, .body = c.body});
    ASSERT_TRUE(out.received);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), before + 1);
    // The lists must be equal, so any header added without the caller asking, such as Accept,
    // User-Agent or Expect, fails the case.
    EXPECT_EQ(SentHeaders(requests.back()), c.want);
    // The whole body must arrive, including the 2 MiB one sent with no Expect header.
    EXPECT_EQ(requests.back().body.size(), c.body.size());
  }
}

TEST(WinHttpRequestTest, MalformedHeaderBlockIsRefusedWhole) {
  ScriptedHttpServer server({{.bytes = OkResponse()}});
  test::ScopedHandle session(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, u"", nullptr, 0));
  test::ScopedHandle connection(WinHttpConnect(session.get(), u"127.0.0.1", server.port(), 0));
  test::ScopedHandle request(WinHttpOpenRequest(connection.get(), u"GET", u"/", nullptr, nullptr, nullptr, 0));
  // Adding with both flags set is still refused when any line of the block is malformed.
  const DWORD both = WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE;
  // Each block begins with a good line followed by a bad one. The last holds an embedded zero,
  // which the s suffix keeps inside the string.
  const std::u16string blocks[] = {u"X-Good: 1\r\nno colon here\r\n", u"X-Good: 1\r\n: empty name\r\n",
                                   u"X-Good: 1\r\nBad Name: 1\r\n", u"X-Good: 1\r\nX-Zero: a\0b"s};
  for (const auto& block : blocks) {
    SCOPED_TRACE(Narrow(block));
    // The length is passed explicitly, so the embedded zero lies within the block handed over.
    EXPECT_FALSE(WinHttpAddRequestHeaders(request.get(), block.c_str(), static_cast<DWORD>(block.size()), both));
  }
  ASSERT_TRUE(WinHttpSendRequest(request.get(), nullptr, 0, nullptr, 0, 0, 0));
  ASSERT_TRUE(WinHttpReceiveResponse(request.get(), nullptr));
  // Refusal covers the whole block: even the good first line is not added.
  EXPECT_FALSE(server.Requests().at(0).Header("X-Good"));
}

TEST(WinHttpRequestTest, BodyGoesOutWithAnyVerbAndHeadDoesNotWaitForABody) {
  struct Case {
    std::string verb, body;
    bool contentLength;
  };
  // These cases show when Content-Length is sent: on any verb with a body (HEAD included), on POST
  // even with an empty body, and not on GET or HEAD without one.
  const Case cases[] = {
      {"GET", "a=1&b=2", true}, {"HEAD", "a=1", true}, {"PUT", "x\0y"s, true}, {"POST", "", true},
      {"GET", "", false},       {"HEAD", "", false},   {"DELETE", "d", true},
  };
  // The answer announces a body of 100 bytes: a HEAD must not wait for it.
  ScriptedHttpServer server([](const RecordedRequest& request) {
    if (request.requestLine.starts_with("HEAD ")) {
      // The HEAD answer announces 100 bytes but sends none. Waiting for them would run into the
      // 5000 ms time-out and fail the read.
      return ScriptedResponse{.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n"};
    }
    // Other verbs get their own body echoed back, so out.body shows what the server received.
    return ScriptedResponse{.bytes = OkResponse(request.body)};
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.verb + " " + test::Hex(c.body));
    const std::size_t before = server.Requests().size();
    const auto out = Fetch({.url = Wide(server.Url("/b")), .verb = Wide(c.verb), .body = c.body, .timeoutMs = 5000});
    ASSERT_TRUE(out.received);
    EXPECT_FALSE(out.readFailed);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back().requestLine, c.verb + " /b HTTP/1.1");
    EXPECT_EQ(requests.back().body, c.body);
    EXPECT_EQ(requests.back().Header("Content-Length").has_value(), c.contentLength);
    // A HEAD yields an empty body whatever its Content-Length says.
    EXPECT_EQ(out.body, c.verb == "HEAD" ? "" : c.body);
  }
}

TEST(WinHttpRequestTest, BasicCredentialsGoWithTheFirstRequest) {
  ScriptedHttpServer server({{.bytes = OkResponse()}});
  // The password contains a non-ASCII character and a colon. The header's value shows how both are
  // encoded.
  auto out = Fetch({.url = Wide(server.Url("/auth")), .server = std::pair{u"user"s, u"p\u4E2Dss:w"s}});
  ASSERT_TRUE(out.received);
  ASSERT_EQ(server.Requests().size(), 1u);
  // "user:p\xD6\xD0ss:w" (code page 936) in Base64.
  EXPECT_EQ(server.Requests()[0].Header("Authorization"), "Basic dXNlcjpw1tBzczp3");
  // Server credentials never produce a proxy header.
  EXPECT_FALSE(server.Requests()[0].Header("Proxy-Authorization"));
}

// Sets an environment variable for the life of a scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // The old value is saved before it is overwritten, so the destructor can restore it, or unset
    // the variable if it had none.
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // Copying is deleted so the restore runs exactly once. name_ keeps only the pointer, so the name
  // must outlive the object, as the literals used here do.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(WinHttpRequestTest, NamedProxyTakesWinHttpsSyntaxAndItsCredentials) {
  ScriptedHttpServer proxy({{.bytes = OkResponse("via proxy")}});
  // The named proxy serves every host, whatever no_proxy in the environment says.
  ScopedEnv noProxy("no_proxy", "*");
  const std::string at = "127.0.0.1:" + std::to_string(proxy.port());
  // Four proxy-list forms are tried: a per-scheme entry, a bare host:port, a url, and a list whose
  // https entry points to port 9 and goes unused for http.
  for (const std::string& name : {"http=" + at, at, "http://" + at, "https=127.0.0.1:9;http=" + at}) {
    SCOPED_TRACE(name);
    const std::size_t before = proxy.Requests().size();
    // lantrel.test is never looked up locally. The proxy receives the absolute url.
    const auto out =
        Fetch({.url = u"http://lantrel.test/x?y=1", .proxy = std::pair{u"pu"s, u"pp"s}, .proxyName = Wide(name)});
    ASSERT_TRUE(out.received);
    EXPECT_EQ(out.body, "via proxy");
    const auto requests = proxy.Requests();
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back().requestLine, "GET http://lantrel.test/x?y=1 HTTP/1.1");
    EXPECT_EQ(requests.back().Header("Proxy-Authorization"), "Basic cHU6cHA=");
    EXPECT_FALSE(requests.back().Header("Authorization"));
    // Only Proxy-Authorization carries the credentials. No Authorization header and no
    // Proxy-Connection header are sent.
    EXPECT_FALSE(requests.back().Header("Proxy-Connection"));
  }
}

TEST(WinHttpRequestTest, ProxyListForAnotherSchemeMeansDirect) {
  ScriptedHttpServer server({{.bytes = OkResponse("direct")}});
  // The list names a proxy only for https, so the http request goes straight to the server in
  // origin form.
  const auto out = Fetch({.url = Wide(server.Url("/d")), .proxyName = u"https=127.0.0.1:9"});
  ASSERT_TRUE(out.received);
  EXPECT_EQ(out.body, "direct");
  EXPECT_EQ(server.Requests().at(0).requestLine, "GET /d HTTP/1.1");
}

TEST(WinHttpRequestTest, MalformedProxyListFailsTheSession) {
  for (const char16_t* name :
       {u"", u"http=", u"bad/host:1", u"h:", u"h:0", u"h:80x", u"ftp=h:1", u"h:1\r\nX: y", u"[::1"}) {
    SCOPED_TRACE(Narrow(name));
    test::ScopedHandle session(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NAMED_PROXY, name, nullptr, 0));
    EXPECT_FALSE(session);
  }
}

TEST(WinHttpRequestTest, NoProxyIgnoresProxiesInTheEnvironment) {
  ScriptedHttpServer server({{.bytes = OkResponse("direct")}});
  ScriptedHttpServer trap({{.bytes = OkResponse("proxied")}});
  // The lower-case, upper-case and catch-all proxy variables all point to the trap server, which
  // must receive nothing.
  ScopedEnv http("http_proxy", trap.Url("/"));
  ScopedEnv upper("HTTP_PROXY", trap.Url("/"));
  ScopedEnv all("ALL_PROXY", trap.Url("/"));
  const auto out = Fetch({.url = Wide(server.Url("/direct"))});
  ASSERT_TRUE(out.received);
  EXPECT_EQ(out.body, "direct");
  EXPECT_EQ(trap.Requests().size(), 0u);
}

// ---- redirects ----

// /hop/<n> redirects to /hop/<n-1> with the given status; /hop/0 answers with the method and body it got.
ScriptedHttpServer::Responder Redirector(std::string status) {
  return [status](const RecordedRequest& request) {
    // The path runs from the first space through the protocol, for example "/hop/3 HTTP/1.1".
    const auto path = request.requestLine.substr(request.requestLine.find(' ') + 1);
    // The trailing space keeps a path such as "/hop/05" from counting as the last hop.
    if (path.starts_with("/hop/0 ")) {
      return ScriptedResponse{
          .bytes = HttpResponse("200 OK", {"X-Final: yes"},
                                request.requestLine.substr(0, request.requestLine.find(' ')) + ":" + request.body)};
    }
    // atoi reads the digits after "/hop/" (five characters) and stops at the space, so "/hop/3
    // HTTP/1.1" redirects to /hop/2.
    const int n = std::atoi(path.c_str() + 5);
    return ScriptedResponse{.bytes = HttpResponse(status, {"Location: /hop/" + std::to_string(n - 1)}, "moved")};
  };
}

TEST(WinHttpRedirectTest, FollowsUpToTenAndHandsOutTheFinalResponse) {
  ScriptedHttpServer server(Redirector("302 Found"));
  struct Case {
    int hops;
    bool ok;
  };
  for (const Case c : {Case{1, true}, Case{10, true}, Case{11, false}}) {
    SCOPED_TRACE(c.hops);
    const std::size_t before = server.Requests().size();
    const auto out = Fetch({.url = Wide(server.Url("/hop/" + std::to_string(c.hops)))});
    EXPECT_TRUE(out.sent);
    // Eleven redirects exceed the limit of ten, so no response is received.
    EXPECT_EQ(out.received, c.ok);
    if (c.ok) {
      // The raw headers are those of the final response; no Location from the hops remains.
      EXPECT_TRUE(out.rawHeaders.starts_with("HTTP/1.1 200 OK\r\nX-Final: yes\r\n")) << out.rawHeaders;
      EXPECT_EQ(out.rawHeaders.find("Location"), std::string::npos);
      EXPECT_EQ(out.body, "GET:");
    }
    // Up to ten redirects mean hops+1 requests. With eleven hops, the eleventh redirect is not
    // followed, so only 11 requests are sent.
    EXPECT_EQ(server.Requests().size() - before, static_cast<std::size_t>(std::min(c.hops, 10) + 1));
  }
}

TEST(WinHttpRedirectTest, DisabledRedirectHandsOutTheRedirectItself) {
  ScriptedHttpServer server(Redirector("301 Moved Permanently"));
  const auto out = Fetch({.url = Wide(server.Url("/hop/1")), .disableRedirects = true});
  ASSERT_TRUE(out.received);
  // The redirect is handed out exactly as sent, with Content-Length 5 for "moved".
  EXPECT_EQ(out.rawHeaders, "HTTP/1.1 301 Moved Permanently\r\nLocation: /hop/0\r\nContent-Length: 5\r\n\r\n");
  EXPECT_EQ(out.body, "moved");
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(WinHttpRedirectTest, PostBecomesGetOn301To303AndKeepsItsBodyOn307) {
  struct Case {
    std::string status, verb, want;
  };
  const Case cases[] = {
      {"301 Moved Permanently", "POST", "GET:"},
      {"302 Found", "POST", "GET:"},
      {"303 See Other", "POST", "GET:"},
      {"303 See Other", "PUT", "GET:"},
      {"307 Temporary Redirect", "POST", "POST:k=v"},
      {"308 Permanent Redirect", "PUT", "PUT:k=v"},
      {"302 Found", "PUT", "PUT:k=v"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status + " " + c.verb);
    ScriptedHttpServer server(Redirector(c.status));
    const auto out = Fetch({.url = Wide(server.Url("/hop/1")), .verb = Wide(c.verb), .body = "k=v"});
    ASSERT_TRUE(out.received);
    EXPECT_EQ(out.body, c.want);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // Content-Length on the second request tells whether the body was kept. POST turns into GET on
    // 301, 302 and 303, PUT only on 303; 307 and 308 keep the verb and body.
    EXPECT_EQ(requests[1].Header("Content-Length").has_value(), c.want != "GET:");
  }
}

TEST(WinHttpRedirectTest, ServerCredentialsStayWithTheirOrigin) {
  ScriptedHttpServer other({{.bytes = OkResponse("other")}});
  // /same answers directly. /away redirects to the other server, and /userinfo to the other server
  // with user info in the url. Any other path redirects to /same on this origin.
  ScriptedHttpServer origin([&](const RecordedRequest& request) {
    if (request.requestLine.starts_with("GET /same ")) return ScriptedResponse{.bytes = OkResponse("same")};
    std::string to = "/same";
    if (request.requestLine.starts_with("GET /away ")) to = other.Url("/there");
    if (request.requestLine.starts_with("GET /userinfo "))
      to = "http://mallory:pw@127.0.0.1:" + std::to_string(other.port()) + "/there";
    return ScriptedResponse{.bytes = HttpResponse("302 Found", {"Location: " + to}, "")};
  });
  auto out = Fetch({.url = Wide(origin.Url("/stay")), .server = std::pair{u"u"s, u"p"s}});
  ASSERT_TRUE(out.received);
  EXPECT_EQ(out.body, "same");
  // A redirect within the same origin keeps the Authorization header on the second request.
  EXPECT_TRUE(origin.Requests().at(1).Header("Authorization"));
  out = Fetch({.url = Wide(origin.Url("/away")), .server = std::pair{u"u"s, u"p"s}});
  ASSERT_TRUE(out.received);
  EXPECT_EQ(out.body, "other");
  // A redirect to another port is a different origin, so the credentials are not sent there.
  EXPECT_FALSE(other.Requests().at(0).Header("Authorization"));
  // Credentials written into a Location are not taken either.
  out = Fetch({.url = Wide(origin.Url("/userinfo"))});
  ASSERT_TRUE(out.received);
  EXPECT_EQ(out.body, "other");
  // Both redirects to the other server reached it, and neither carried credentials.
  ASSERT_EQ(other.Requests().size(), 2u);
  EXPECT_FALSE(other.Requests().at(1).Header("Authorization"));
}

// ---- the response ----

TEST(WinHttpResponseTest, RawHeadersAreThoseReceivedWithTheSizeProtocol) {
  struct Case {
    std::string name, response, wantHeaders;
  };
  const Case cases[] = {
      {"plain", "HTTP/1.1 404 Not Found\r\nSet-Cookie: a=1; path=/\r\nContent-Length: 0\r\n\r\n",
       "HTTP/1.1 404 Not Found\r\nSet-Cookie: a=1; path=/\r\nContent-Length: 0\r\n\r\n"},
      {"bare LF line ends become CRLF", "HTTP/1.0 302 Found\nLocation: /x\nContent-Length: 0\n\n",
       "HTTP/1.0 302 Found\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n"},
      {"an interim 100 Continue is not part of it",
       "HTTP/1.1 100 Continue\r\nX-Early: 1\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n",
       "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"},
      {"GBK bytes arrive as their characters",
       "HTTP/1.1 200 OK\r\nX-Name: \xD6\xD0\xCE\xC4\r\nContent-Length: 0\r\n\r\n",
       "HTTP/1.1 200 OK\r\nX-Name: \u4E2D\u6587\r\nContent-Length: 0\r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHttpServer server({{.bytes = c.response}});
    test::ScopedHandle session(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, u"", nullptr, 0));
    test::ScopedHandle connection(WinHttpConnect(session.get(), u"127.0.0.1", server.port(), 0));
    test::ScopedHandle request(WinHttpOpenRequest(connection.get(), u"GET", u"/", nullptr, nullptr, nullptr, 0));
    // Cookies and redirects are both turned off. 4 is the size of the DWORD option.
    DWORD cookiesOff = WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS;
    ASSERT_TRUE(WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &cookiesOff, 4));
    ASSERT_TRUE(WinHttpSendRequest(request.get(), nullptr, 0, nullptr, 0, 0, 0));
    ASSERT_TRUE(WinHttpReceiveResponse(request.get(), nullptr));

    const std::u16string want = Wide(c.wantHeaders);
    DWORD length = 0, index = 0;
    // Asking with a null buffer fails and returns the size needed in bytes, terminator included:
    // (characters + 1) * 2.
    EXPECT_FALSE(WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF, nullptr, nullptr, &length, &index));
    ASSERT_EQ(length, (want.size() + 1) * 2);
    // The buffer is pre-filled with 0xFFFF, so the comparison below shows the terminating zero was
    // actually written.
    std::u16string buffer(want.size() + 1, u'\xFFFF');
    // A buffer one character too small also fails and reports the full size again.
    DWORD small = length - 2;
    index = 0;
    EXPECT_FALSE(
        WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF, nullptr, buffer.data(), &small, &index));
    EXPECT_EQ(small, length);
    index = 0;
    ASSERT_TRUE(
        WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF, nullptr, buffer.data(), &length, &index));
    EXPECT_EQ(Narrow(buffer), Narrow(want + u'\0'));
    // After success the length is in bytes without the terminator.
    EXPECT_EQ(length, want.size() * 2);
  }
}

TEST(WinHttpResponseTest, BodiesArriveWholeWhateverTheirFraming) {
  struct Case {
    std::string name;
    ScriptedResponse response;
    std::string body;
    std::string headersEnd;  // the raw headers end so
  };
  const std::string large = [] {
    // Each byte is derived from its position (i * 7 + i / 4096), so a lost, repeated or misplaced
    // chunk changes the content.
    std::string s(8 << 20, '\0');
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>(i * 7 + i / 4096);
    return s;
  }();
  // The cases cover a body with zero bytes, chunked framing with an extension and a trailer, a
  // body that runs to the close of an HTTP/1.0 connection, an empty 204, slow 20-byte pieces and 8
  // MiB. headersEnd checks that the framing headers stay in the raw headers.
  const Case cases[] = {
      {"zero byte inside", {.bytes = HttpResponse("200 OK", {}, "a\0b\0"s)}, "a\0b\0"s, "Content-Length: 4\r\n\r\n"},
      {"chunked with a trailer",
       {.bytes = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6;ext=1\r\n world\r\n0\r\n"
                 "X-Trailer: t\r\n\r\n"},
       "hello world",
       "Transfer-Encoding: chunked\r\n\r\n"},
      {"to the end of the connection",
       {.bytes = "HTTP/1.0 200 OK\r\n\r\nuntil close", .close = true},
       "until close",
       "200 OK\r\n\r\n"},
      {"empty", {.bytes = HttpResponse("204 No Content", {}, "")}, "", "\r\n\r\n"},
      {"in slow pieces",
       {.bytes = HttpResponse("200 OK", {}, "abcdefgh"), .pieceSize = 20, .piecePause = 50ms},
       "abcdefgh",
       "\r\n\r\n"},
      {"8 MiB", {.bytes = HttpResponse("200 OK", {}, large)}, large, "\r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHttpServer server({c.response});
    const auto out = Fetch({.url = Wide(server.Url("/"))});
    ASSERT_TRUE(out.received);
    EXPECT_FALSE(out.readFailed);
    // EXPECT_TRUE on == avoids printing 8 MiB on failure; the message shows the size and the first
    // 64 bytes in hex.
    EXPECT_TRUE(out.body == c.body) << out.body.size() << " bytes: " << test::Hex(out.body.substr(0, 64));
    EXPECT_TRUE(out.rawHeaders.ends_with(c.headersEnd)) << out.rawHeaders;
  }
}

TEST(WinHttpResponseTest, LargeBodyIsHandedOutInChunksNotWhole) {
  ScriptedHttpServer server({{.bytes = HttpResponse("200 OK", {}, std::string(8 << 20, 'x'))}});
  const auto out = Fetch({.url = Wide(server.Url("/"))});
  ASSERT_EQ(out.body.size(), 8u << 20);
  // chunkSizes records each read, so more than one entry shows the 8 MiB body was handed out in
  // parts.
  EXPECT_GT(out.chunkSizes.size(), 1u);
}

TEST(WinHttpResponseTest, BrokenBodyFailsTheReadAfterTheBytesSoFar) {
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
  const std::string body(100000, 'r');
  struct Case {
    std::string name;
    ScriptedResponse response;
  };
  // Two cases cut after 50000 of the 100000 announced bytes, by reset or by a plain close. The
  // chunked case announces a 0x10-byte chunk and sends only "abc".
  const Case cases[] = {
      {"reset", {.bytes = head + body, .cutAfter = head.size() + 50000, .reset = true}},
      {"closed early", {.bytes = head + body, .cutAfter = head.size() + 50000}},
      {"chunked cut",
       {.bytes = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n10\r\nabc", .close = true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHttpServer server({c.response});
    const auto out = Fetch({.url = Wide(server.Url("/"))});
    ASSERT_TRUE(out.received);
    EXPECT_TRUE(out.readFailed);
    // For the chunked cut only the complete first chunk is required; how much of the cut chunk
    // arrives is not checked.
    if (c.name == "chunked cut") {
      EXPECT_TRUE(out.body.starts_with("hello")) << out.body;
    } else {
      // Exactly the bytes sent before the cut must be handed out before the read fails.
      EXPECT_EQ(out.body, body.substr(0, 50000));
    }
  }
}

TEST(WinHttpFailureTest, EachFailureSurfacesAtItsCall) {
  // A socket bound but not listening: connecting to it is refused.
  const int closedFd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, which getsockname then reads back.
  ASSERT_EQ(::bind(closedFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ::getsockname(closedFd, reinterpret_cast<sockaddr*>(&address), &length);
  const auto refusedUrl = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";

  ScriptedHttpServer silent({ScriptedResponse{.silent = true}});
  ScriptedHttpServer late({{.bytes = OkResponse(), .delay = 1500ms}});
  ScriptedHttpServer hangsUp({{.bytes = "", .close = true}});
  ScriptedHttpServer garbage({{.bytes = "nonsense\r\n\r\n", .close = true}});
  ScriptedHttpServer slow(
      {{.bytes = HttpResponse("200 OK", {}, std::string(30, 's')), .pieceSize = 10, .piecePause = 400ms}});
  struct Case {
    std::string name, url;
    int timeoutMs;
    bool sent, received;
  };
  // sent and received tell where each failure must surface. 300 ms against a 1500 ms delay makes
  // "late" time out while waiting for the response.
  const Case cases[] = {
      {"refused", refusedUrl, 2000, false, false},
      // A host that cannot stand in a request is refused before any name is looked up.
      {"host with a blank", "http://a b/", 2000, false, false},
      {"host with a line break", "http://h\r\nX-Injected/", 2000, false, false},
      {"never answers", silent.Url("/"), 300, true, false},
      {"answers after the time-out", late.Url("/"), 300, true, false},
      {"hangs up without answering", hangsUp.Url("/"), 2000, true, false},
      {"answers no HTTP", garbage.Url("/"), 2000, true, false},
      // Each piece comes well within the time-out although the whole takes longer: the time-out is per wait.
      {"slow but steady", slow.Url("/"), 1000, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = Fetch({.url = Wide(c.url), .timeoutMs = c.timeoutMs});
    EXPECT_TRUE(out.opened);
    EXPECT_EQ(out.sent, c.sent);
    EXPECT_EQ(out.received, c.received);
  }
  ::close(closedFd);
}

// A read that stalls in the body must fail the read even though the response was already received.
TEST(WinHttpFailureTest, SilenceInTheBodyFailsTheRead) {
  ScriptedHttpServer server(
      {{.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", .pieceSize = 41, .piecePause = 5000ms}});
  const auto out = Fetch({.url = Wide(server.Url("/")), .timeoutMs = 300});
  ASSERT_TRUE(out.received);
  EXPECT_TRUE(out.readFailed);
}

// ---- handles and calls out of order ----

TEST(WinHttpHandleTest, BadHandlesAndCallsOutOfOrderAreRefusedHarmlessly) {
  EXPECT_FALSE(WinHttpCloseHandle(nullptr));
  int notAHandle = 0;
  // A pointer to something that is not a handle is refused, not used.
  EXPECT_FALSE(WinHttpCloseHandle(&notAHandle));
  EXPECT_FALSE(WinHttpConnect(&notAHandle, u"h", 80, 0));

  ScriptedHttpServer server({{.bytes = OkResponse()}});
  HINTERNET session = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, u"", nullptr, 0);
  HINTERNET connection = WinHttpConnect(session, u"127.0.0.1", server.port(), 0);
  HINTERNET request = WinHttpOpenRequest(connection, u"GET", u"/", nullptr, nullptr, nullptr, 0);
  ASSERT_TRUE(session && connection && request);
  // A handle of the wrong kind is refused.
  EXPECT_FALSE(WinHttpOpenRequest(session, u"GET", u"/", nullptr, nullptr, nullptr, 0));
  // Timeouts apply to requests, not to connections, and a value of -2 is refused on a request too.
  EXPECT_FALSE(WinHttpSetTimeouts(connection, 1, 1, 1, 1));
  EXPECT_FALSE(WinHttpSetTimeouts(request, -2, 1, 1, 1));
  EXPECT_FALSE(WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_SERVER, 2, u"u", u"p", nullptr));
  DWORD unknown = 8;
  // An unknown feature bit is refused.
  EXPECT_FALSE(WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &unknown, 4));
  // Nothing to read or query before a response.
  DWORD n = 0;
  // ReceiveResponse before SendRequest fails, as do reading and querying.
  EXPECT_FALSE(WinHttpReceiveResponse(request, nullptr));
  EXPECT_FALSE(WinHttpQueryDataAvailable(request, &n));
  EXPECT_FALSE(WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, nullptr, nullptr, &n, nullptr));
  // A body longer than what is handed over would need further writes, which are not offered.
  char body[2] = {'a', 'b'};
  // A total length of 3 with only 2 bytes given is refused, since no later write could supply the
  // rest.
  EXPECT_FALSE(WinHttpSendRequest(request, nullptr, 0, body, 2, 3, 0));
  // Closing the parents first leaves the request usable until it is closed itself.
  EXPECT_TRUE(WinHttpCloseHandle(session));
  EXPECT_TRUE(WinHttpCloseHandle(connection));
  EXPECT_TRUE(WinHttpSendRequest(request, nullptr, 0, nullptr, 0, 0, 0));
  EXPECT_TRUE(WinHttpReceiveResponse(request, nullptr));
  EXPECT_TRUE(WinHttpCloseHandle(request));
  // A second close of the same handle fails, and the closed handle can no longer be used.
  EXPECT_FALSE(WinHttpCloseHandle(request));
  EXPECT_FALSE(WinHttpReceiveResponse(request, nullptr));
}

}  // namespace
}  // namespace lantrel
