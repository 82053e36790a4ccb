// SendWebRequest through the libcurl WinHTTP layer against a scripted server on
// 127.0.0.1 that answers with exact bytes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/winhttp.h"
#include "test_support/hex.h"
#include "test_support/request_call.h"
#include "test_support/scripted_http_server.h"
#include "test_support/winhttp_double.h"
#include "web/web_request.h"

namespace lantrel {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using test::Gbk;
using test::Hex;
using test::HttpResponse;
using test::kKeptText;
using test::RequestCall;
using test::ScriptedHttpServer;
using test::ScriptedResponse;

// Asks the server once with the url alone plus what `prepare` sets.
template <typename Prepare>
RequestCall Ask(const ScriptedHttpServer& server, Prepare prepare, std::string path = "/") {
  // The call starts with every output at the test's kept value, so any output the request never
  // writes can be spotted afterwards; five seconds bound a hung exchange.
  RequestCall call;
  call.url = server.Url(path);
  call.timeoutSeconds = 5;
  prepare(call);
  call.Run();
  return call;
}

// Set-Cookie lines match in any case, with or without a blank after the colon. Each cookie is cut
// at its first semicolon and joined with "; " in the order sent. Location needs the blank after
// its colon, and the last one wins.
TEST(WebRequestLoopbackTest, StatusCookiesAndLocation) {
  struct Case {
    std::string status;
    std::vector<std::string> headers;
    Text wantStatus;
    Text wantCookies;
    std::optional<Text> wantLocation;  // empty: not written
  };
  // A Location line on a 200 answer is not followed, so its value reaches the caller as sent.
  const Case cases[] = {
      {"200 OK", {}, "200 OK", "", {}},
      {"404 Not Found", {}, "404 Not Found", "", {}},
      {"500 Internal Server Error", {}, "500 Internal Server Error", "", {}},
      {"200 OK", {"Set-Cookie: a=1; path=/"}, "200 OK", "a=1", {}},
      {"200 OK", {"set-cookie: a=1; path=/"}, "200 OK", "a=1", {}},
      {"200 OK", {"SET-COOKIE:a=1"}, "200 OK", "a=1", {}},
      {"200 OK", {"Set-Cookie: a=1; path=/", "Set-Cookie: b=2"}, "200 OK", "a=1; b=2", {}},
      {"200 OK", {"Set-Cookie: flag"}, "200 OK", "flag", {}},
      {"200 OK", {"Set-Cookie: flag", "Set-Cookie: ; path=/"}, "200 OK", "flag; ", {}},
      {"200 OK", {"Vary: Set-Cookie"}, "200 OK", "Vary: Set-Cookie", {}},
      {"200 OK", {"Location: /next"}, "200 OK", "", Text("/next")},
      {"200 OK", {"location: /next"}, "200 OK", "", Text("/next")},
      {"200 OK", {"Location:/next"}, "200 OK", "", {}},
      {"200 OK", {"Content-Location: /next"}, "200 OK", "", {}},
      {"200 OK", {"Location: /a", "Location: /b"}, "200 OK", "", Text("/b")},
  };
  for (const Case& c : cases) {
    const std::string answer = HttpResponse(c.status, c.headers, "body");
    ScriptedHttpServer server({{.bytes = answer}});
    const RequestCall call = Ask(server, [](RequestCall& r) { r.receivedCookies = ""; });
    // head is the answer's status line and headers up to and including the blank line, printed
    // with any failing check.
    const std::string head = answer.substr(0, answer.find("\r\n\r\n") + 4);
    EXPECT_EQ(call.statusText, c.wantStatus) << head;
    EXPECT_EQ(call.receivedCookies, c.wantCookies) << head;
    // Rows without an expected Location want the field left at kKeptText, that is, not written.
    EXPECT_EQ(call.redirectTarget, c.wantLocation.value_or(kKeptText)) << head;
    EXPECT_EQ(call.responseBytes, ByteSet({'b', 'o', 'd', 'y'})) << head;
  }
}

// The raw headers come back through the blank line without the body, with the set-cookie name
// rewritten to Set-Cookie and the other lines as sent.
TEST(WebRequestLoopbackTest, RawHeadersComeBackNormalised) {
  ScriptedHttpServer server({{.bytes = "HTTP/1.1 200 OK\r\nset-cookie: a=1\r\nX-A: b\r\nContent-Length: 2\r\n\r\nok"}});
  const RequestCall call = Ask(server, [](RequestCall&) {});
  EXPECT_EQ(call.responseHeaders, "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nX-A: b\r\nContent-Length: 2\r\n\r\n");
}

TEST(WebRequestLoopbackTest, BodyShapes) {
  struct Case {
    const char* name;
    std::string answer;
    std::string wantBytes;
    Text wantText;
  };
  // A zero byte stays in responseBytes but ends the returned text; the chunked body arrives
  // decoded; the 300000-byte body arrives whole.
  const Case cases[] = {
      {"zero byte", HttpResponse("200 OK", {}, "ab\0cd"s), "ab\0cd"s, "ab"},
      {"empty body", HttpResponse("204 No Content", {}, ""), "", ""},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n",
       "hello world", "hello world"},
      {"large", HttpResponse("200 OK", {}, std::string(300000, 'x')), std::string(300000, 'x'),
       std::string(300000, 'x')},
  };
  for (const Case& c : cases) {
    ScriptedHttpServer server({{.bytes = c.answer}});
    const RequestCall call = Ask(server, [](RequestCall&) {});
    // Bytes 9 to 11 of an answer starting "HTTP/1.1 " are its status code, so the status text must
    // start with the same three digits.
    EXPECT_EQ(call.statusText.substr(0, 3), c.answer.substr(9, 3)) << c.name;
    EXPECT_EQ(call.responseBytes.size(), c.wantBytes.size()) << c.name;
    EXPECT_TRUE(call.responseBytes == ByteSet(c.wantBytes.begin(), c.wantBytes.end())) << c.name;
    EXPECT_TRUE(call.result == c.wantText) << c.name;
  }
}

// The server sends the head and four body bytes, then resets the connection. The bytes read so far
// are returned and kept, and the status is still the server's.
TEST(WebRequestLoopbackTest, BodyCutByAReset) {
  const std::string answer = HttpResponse("200 OK", {}, "0123456789");
  const std::size_t head = answer.find("\r\n\r\n") + 4;
  // cutAfter counts bytes from the start of the answer, so head + 4 lets exactly "0123" through.
  ScriptedHttpServer server({{.bytes = answer, .cutAfter = head + 4, .reset = true}});
  RequestCall call;
  call.url = server.Url();
  call.timeoutSeconds = 5;
  EXPECT_EQ(call.Run(), "0123");
  EXPECT_EQ(call.statusText, "200 OK");
  EXPECT_EQ(call.responseBytes, ByteSet({'0', '1', '2', '3'}));
}

// The server accepts but sends nothing; with a 1-second time-out the call fails at receiving with
// status 712 and leaves responseHeaders unwritten.
TEST(WebRequestLoopbackTest, ServerThatNeverAnswers) {
  ScriptedHttpServer server(std::vector<ScriptedResponse>{{.silent = true}});
  RequestCall call;
  call.url = server.Url();
  call.timeoutSeconds = 1;
  EXPECT_EQ(call.Run(), "");
  EXPECT_EQ(call.statusText, Gbk("712 服务器未响应!"));
  EXPECT_EQ(call.responseHeaders, kKeptText);
}

TEST(WebRequestLoopbackTest, RefusedConnection) {
  // A bound socket that never listens: connecting to its port is refused.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 makes bind pick a free port, which getsockname then reads back into address.
  address.sin_port = 0;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
  RequestCall call;
  call.url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
  call.timeoutSeconds = 5;
  // The socket stays bound until after the call, so its port is not handed to another socket that
  // might listen meanwhile.
  EXPECT_EQ(call.Run(), "");
  ::close(fd);
  // A refused connection shows as send failure 711, and responseBytes is not written.
  EXPECT_EQ(call.statusText, Gbk("711 发送请求失败!"));
  EXPECT_EQ(call.responseBytes, test::kKeptBytes);
}

// Every input is set for one POST. The server's record of the single request shows the request
// line, the body and each header sent.
TEST(WebRequestLoopbackTest, WhatTheServerReceives) {
  ScriptedHttpServer server({{.bytes = HttpResponse("200 OK", {}, "")}});
  RequestCall call;
  call.url = server.Url("/webmusic/st/getNewMuiseByRid?rid=MUSIC_42");
  // method 1 is POST, as the request line checked below shows.
  call.method = 1;
  call.requestBody = "k=v";
  call.sendCookies = "a=1; b=2";
  call.extraHeaders = "X-Test: yes";
  call.serverUser = "user";
  call.serverPassword = "secret";
  call.timeoutSeconds = 5;
  call.Run();
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1U);
  const auto& r = requests[0];
  EXPECT_EQ(r.requestLine, "POST /webmusic/st/getNewMuiseByRid?rid=MUSIC_42 HTTP/1.1");
  EXPECT_EQ(r.body, "k=v");
  EXPECT_EQ(r.Header("X-Test"), "yes");
  EXPECT_EQ(r.Header("User-Agent"), "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)");
  EXPECT_EQ(r.Header("Accept"), "text/html, application/xhtml+xml, */*");
  EXPECT_EQ(r.Header("Accept-Encoding"), "gbk, GB2312");
  EXPECT_EQ(r.Header("Accept-Language"), "zh-cn");
  EXPECT_EQ(r.Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(r.Header("Cache-Control"), "no-cache");
  EXPECT_EQ(r.Header("Cookie"), "a=1; b=2");
  // The cookies provided go out as one Cookie header, not one per cookie.
  EXPECT_EQ(r.HeaderCount("Cookie"), 1U);
  // Basic credentials go with the first request: base64("user:secret").
  EXPECT_EQ(r.Header("Authorization"), "Basic dXNlcjpzZWNyZXQ=");
}

// Blanks, CR, LF and '#' in the url are percent-encoded into the request target, so they can
// neither split the request line nor start a header line.
TEST(WebRequestLoopbackTest, UrlCannotAddAHeaderOrChangeTheRequestLine) {
  ScriptedHttpServer server({{.bytes = HttpResponse("200 OK", {}, "")}});
  RequestCall call;
  call.url = server.Url("/a b?q=1 2\r\nX-Evil: 1#frag");
  call.timeoutSeconds = 5;
  call.Run();
  EXPECT_EQ(call.statusText, "200 OK");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].requestLine, "GET /a%20b?q=1%202%0D%0AX-Evil:%201%23frag HTTP/1.1");
  EXPECT_EQ(requests[0].HeaderCount("X-Evil"), 0U) << requests[0].raw;
}

// A meta charset near the start of an HTML body picks how the returned text is converted to GBK,
// while responseBytes holds the body as sent in every row.
TEST(WebRequestLoopbackTest, DeclaredCharset) {
  struct Case {
    const char* name;
    std::string body;
    Text want;
  };
  // 1100 blanks put the meta element past the first 1024 bytes.
  const std::string padding(1100, ' ');
  // Text stays as sent when the charset is not in a meta element, when a blank and a quote come
  // between "charset=" and the name, or when the declaration lies past the 1024 bytes. After a
  // zero byte the text ends at that byte.
  const Case cases[] = {
      {"utf-8 meta: converted", "<meta charset=\"utf-8\"><p>中文</p>", Gbk("<meta charset=\"utf-8\"><p>中文</p>")},
      {"gb2312 meta: as it is", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">" + Gbk("中文"),
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">" + Gbk("中文")},
      {"upper-case GBK: converted from GBK", "<META CONTENT=\"text/html; CHARSET=GBK\">" + Gbk("中文"),
       "<META CONTENT=\"text/html; CHARSET=GBK\">" + Gbk("中文")},
      {"big5 meta: converted", "<meta charset=big5>" + std::string("\xA4\xA4\xA4\xE5"),
       "<meta charset=big5>" + Gbk("中文")},
      {"charset without a meta element", "charset=utf-8 中文", "charset=utf-8 中文"},
      {"blank and quote before the name", "<meta charset= \"utf-8\">中文", "<meta charset= \"utf-8\">中文"},
      {"declaration after the first 1024 bytes", padding + "<meta charset=\"utf-8\">中文",
       padding + "<meta charset=\"utf-8\">中文"},
      {"declaration after a zero byte", "a\0<meta charset=\"utf-8\">中文"s, "a"},
  };
  for (const Case& c : cases) {
    // The Content-Type header carries no charset, so the body's declaration is the only one.
    ScriptedHttpServer server({{.bytes = HttpResponse("200 OK", {"Content-Type: text/html"}, c.body)}});
    RequestCall call;
    call.url = server.Url();
    call.timeoutSeconds = 5;
    EXPECT_EQ(Hex(call.Run()), Hex(c.want)) << c.name;
    EXPECT_TRUE(call.responseBytes == ByteSet(c.body.begin(), c.body.end())) << c.name;
  }
}

}  // namespace
}  // namespace lantrel
