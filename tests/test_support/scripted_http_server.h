// A scripted HTTP server on 127.0.0.1 for tests: it records every request it
// receives as raw text and answers each with exact scripted bytes.
//
//   ScriptedHttpServer server({ScriptedResponse{.bytes = HttpResponse("200 OK", {"Set-Cookie: a=1"}, "body")}});
//   ... request server.Url("/path") ...
//   EXPECT_EQ(server.Requests().at(0).requestLine, "GET /path HTTP/1.1");
//
// The port is chosen by the OS; the destructor stops the server (also one that is holding a connection open).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace lantrel::test {

// One answer. The bytes go out exactly as written: a chunked body or a wrong
// Content-Length is just bytes in the script.
struct ScriptedResponse {
  std::string bytes{};
  // Waits this long after the request has arrived before answering.
  std::chrono::milliseconds delay{0};
  // Sends only this many bytes of `bytes`, then ends the connection.
  std::optional<std::size_t> cutAfter{};
  // Ends the connection with a reset (RST) instead of an orderly close, after `cutAfter` or the whole answer.
  bool reset = false;
  // Closes the connection after the answer (for a body that runs to the end of the connection).
  bool close = false;
  // Sends the bytes in pieces of this size with `piecePause` between them (0: all at once).
  std::size_t pieceSize = 0;
  std::chrono::milliseconds piecePause{0};
  // Reads the request and never answers; the connection stays open until the client or the server ends it.
  bool silent = false;
};

// One request as it arrived.
struct RecordedRequest {
  std::string requestLine;               // without CRLF
  std::vector<std::string> headerLines;  // without CRLF, in order
  std::string body;                      // decoded if the request came chunked
  std::string raw;                       // every byte of the head and body as received

  // The value of the first header of that name (case-insensitive), without surrounding blanks.
  std::optional<std::string> Header(std::string_view name) const;
  // How many header lines carry that name (case-insensitive).
  std::size_t HeaderCount(std::string_view name) const;
};

// "HTTP/1.1 <status>\r\n" + each header line + "Content-Length: <n>\r\n\r\n" + body.
std::string HttpResponse(std::string_view status, const std::vector<std::string>& headerLines, std::string_view body);

class ScriptedHttpServer {
 public:
  using Responder = std::function<ScriptedResponse(const RecordedRequest&)>;

  // The n-th request gets script[n]; once the script is used up, its last entry answers every further request.
  explicit ScriptedHttpServer(std::vector<ScriptedResponse> script);
  // Every request is answered by what the responder returns for it (called on a server thread).
  explicit ScriptedHttpServer(Responder responder);
  // Stops listening, ends every open connection and joins the threads.
  ~ScriptedHttpServer();

  ScriptedHttpServer(const ScriptedHttpServer&) = delete;
  ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>" + path.
  std::string Url(std::string_view path = "/") const;
  // The requests received so far, in order of arrival.
  std::vector<RecordedRequest> Requests() const;
  // Waits up to `timeout` until at least `count` requests have arrived; true when they have.
  bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;
  // How many connections have been accepted so far.
  std::size_t Connections() const;

 private:
  void Start();
  void AcceptLoop();
  void Serve(int fd);
  ScriptedResponse Answer(const RecordedRequest& request);

  std::vector<ScriptedResponse> script_;
  Responder responder_;
  int listenFd_ = -1;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  std::uint16_t port_ = 0;
  std::thread acceptThread_;

  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<RecordedRequest> requests_;
  struct ConnectionThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };
  std::vector<ConnectionThread> connectionThreads_;
  std::size_t connections_ = 0;
  std::size_t answered_ = 0;
};

}  // namespace lantrel::test
