/*
 * Exercises ScriptedHttpServer end to end with a bare socket client, so the tests depend on
 * nothing but the kernel's TCP stack and the server itself. Exchange writes one raw request and
 * reads until the server closes or resets the connection. The tests then compare the bytes
 * received with the script and inspect what the server recorded. They cover several requests on
 * one connection, reuse of the last script entry, a cut or reset answer, and a responder that
 * never answers.
 */
#include "test_support/scripted_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

namespace lantrel::test {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

// A plain socket client: sends `request` and reads until the server ends the connection.
std::string Exchange(std::uint16_t port, const std::string& request, bool* reset = nullptr) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) out.append(buffer, static_cast<std::size_t>(n));
  // errno is read right after the loop, so it still holds the failure from the last recv; a return
  // of 0 (orderly close) always gives false.
  if (reset) *reset = n < 0 && errno == ECONNRESET;
  ::close(fd);
  return out;
}

TEST(ScriptedHttpServerTest, RecordsRequestsAndAnswersInScriptOrder) {
  // The second entry has close set, so Exchange's read loop ends after both answers instead of
  // blocking on an open connection.
  ScriptedHttpServer server({{.bytes = HttpResponse("200 OK", {"X-A: 1"}, "first")},
                             {.bytes = HttpResponse("404 Not Found", {}, ""), .close = true}});
  // Two requests on one connection: one with a Content-Length body, one with a chunked body; the second answer
  // closes the connection, so the client reads both answers up to the end.
  const std::string got =
      Exchange(server.port(),
               "POST /a?b=1 HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nab\0de"
               "PUT /c HTTP/1.1\r\ntransfer-encoding: chunked\r\n\r\n3\r\nxyz\r\n2;ext\r\n!!\r\n0\r\n\r\n"s);
  // Both answers arrive back to back on the one connection, so their concatenation is the whole
  // stream.
  EXPECT_EQ(got, HttpResponse("200 OK", {"X-A: 1"}, "first") + HttpResponse("404 Not Found", {}, ""));

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].requestLine, "POST /a?b=1 HTTP/1.1");
  EXPECT_EQ(requests[0].headerLines, (std::vector<std::string>{"Host: x", "Content-Length: 5"}));
  // The s suffix keeps the embedded zero, so the body is five bytes, matching Content-Length: 5;
  // that is why the PUT is parsed from the byte right after it.
  EXPECT_EQ(requests[0].body, "ab\0de"s);
  EXPECT_EQ(requests[0].Header("content-length"), "5");
  EXPECT_EQ(requests[0].HeaderCount("HOST"), 1u);
  EXPECT_EQ(requests[1].requestLine, "PUT /c HTTP/1.1");
  // Chunks of 3 and 2 bytes ("2;ext" carries an extension that is dropped) decode to "xyz!!", and
  // the 0 chunk ends the body.
  EXPECT_EQ(requests[1].body, "xyz!!");
  EXPECT_FALSE(requests[1].Header("Content-Length"));
  EXPECT_EQ(server.Connections(), 1u);

  // The script is used up: its last entry answers again.
  EXPECT_EQ(Exchange(server.port(), "GET / HTTP/1.1\r\n\r\n"), HttpResponse("404 Not Found", {}, ""));
}

TEST(ScriptedHttpServerTest, CutsAndResetsAfterTheScriptedBytes) {
  const std::string full = HttpResponse("200 OK", {}, std::string(100000, 'z'));
  struct Case {
    bool reset;
  };
  for (const Case c : {Case{false}, Case{true}}) {
    SCOPED_TRACE(c.reset ? "reset" : "close");
    // cutAfter counts bytes of the whole answer, head included, so exactly 70000 of the
    // 100000-plus bytes arrive whether the end is a close or a reset.
    ScriptedHttpServer server({{.bytes = full, .cutAfter = 70000, .reset = c.reset}});
    bool wasReset = false;
    EXPECT_EQ(Exchange(server.port(), "GET / HTTP/1.1\r\n\r\n", &wasReset), full.substr(0, 70000));
    EXPECT_EQ(wasReset, c.reset);
  }
}

TEST(ScriptedHttpServerTest, ResponderSeesTheRequestAndStopEndsASilentConnection) {
  auto server = std::make_unique<ScriptedHttpServer>([](const RecordedRequest& request) {
    if (request.requestLine.starts_with("GET /quiet ")) return ScriptedResponse{.silent = true};
    return ScriptedResponse{.bytes = HttpResponse("200 OK", {}, request.requestLine), .close = true};
  });
  EXPECT_EQ(Exchange(server->port(), "GET /echo HTTP/1.1\r\n\r\n"), HttpResponse("200 OK", {}, "GET /echo HTTP/1.1"));

  // The silent connection gets nothing; destroying the server ends it instead of hanging.
  std::string quiet;
  std::thread client([&] { quiet = Exchange(server->port(), "GET /quiet HTTP/1.1\r\n\r\n"); });
  // Waiting for the second request makes sure the quiet connection was accepted and read before
  // the server is destroyed, so destruction has an open silent connection to end.
  ASSERT_TRUE(server->WaitForRequests(2, 5s));
  server.reset();
  // The client's recv returns only because destroying the server ended the connection; without
  // that this join would hang.
  client.join();
  EXPECT_EQ(quiet, "");
}

}  // namespace
}  // namespace lantrel::test
