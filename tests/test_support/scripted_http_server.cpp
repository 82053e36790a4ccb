#include "test_support/scripted_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace lantrel::test {
namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Splits "Name: value" into its name, or returns nullopt for a line without a colon.
std::optional<std::pair<std::string_view, std::string_view>> SplitHeader(std::string_view line) {
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return std::make_pair(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
}

// Reads from one connection, waking up when the server stops.
class Connection {
 public:
  Connection(int fd, int wakeFd) : fd_(fd), wakeFd_(wakeFd) {}

  // Appends more bytes to buffer_; false once the peer has closed or the server stops.
  bool Fill() {
    if (!WaitFor(POLLIN, -1)) return false;
    char chunk[65536];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  // Takes a line ending in CRLF from the buffer, reading as needed.
  std::optional<std::string> Line(std::string& raw) {
    std::size_t end;
    while ((end = buffer_.find("\r\n")) == std::string::npos) {
      if (!Fill()) return std::nullopt;
    }
    std::string line = buffer_.substr(0, end);
    raw += buffer_.substr(0, end + 2);
    buffer_.erase(0, end + 2);
    return line;
  }

  // Takes exactly n bytes from the buffer, reading as needed.
  std::optional<std::string> Bytes(std::size_t n, std::string& raw) {
    while (buffer_.size() < n) {
      if (!Fill()) return std::nullopt;
    }
    std::string bytes = buffer_.substr(0, n);
    raw += bytes;
    buffer_.erase(0, n);
    return bytes;
  }

  // Sends all of `bytes`; false when the peer is gone or the server stops.
  bool Send(std::string_view bytes) {
    while (!bytes.empty()) {
      if (!WaitFor(POLLOUT, -1)) return false;
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // Waits for `events` on the socket; false when the server stops first (or the peer hangs up while we wait to read).
  bool WaitFor(short events, int timeoutMs) {
    pollfd fds[2] = {{fd_, events, 0}, {wakeFd_, POLLIN, 0}};
    for (;;) {
      const int r = ::poll(fds, 2, timeoutMs);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      if (fds[1].revents != 0) return false;
      return true;
    }
  }

  // Sleeps for `delay` unless the server stops first; false when it stops.
  bool Pause(std::chrono::milliseconds delay) {
    pollfd wake{wakeFd_, POLLIN, 0};
    const auto until = std::chrono::steady_clock::now() + delay;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return true;
      const int r = ::poll(&wake, 1, static_cast<int>(left.count()));
      if (r > 0) return false;
    }
  }

  // Bytes sent but not yet acknowledged by the peer.
  int Unacknowledged() const {
    int queued = 0;
    if (::ioctl(fd_, SIOCOUTQ, &queued) != 0) return 0;
    return queued;
  }

  // Holds the connection open without answering until the peer closes it or the server stops.
  void HoldOpen() {
    char sink[4096];
    while (WaitFor(POLLIN, -1)) {
      if (::recv(fd_, sink, sizeof sink, 0) <= 0) return;
    }
  }

  // Reads one request; nullopt when the connection ends first.
  std::optional<RecordedRequest> ReadRequest() {
    RecordedRequest request;
    std::optional<std::string> line;
    // Blank lines before a request line are tolerated, as servers do.
    do {
      line = Line(request.raw);
      if (!line) return std::nullopt;
    } while (line->empty());
    request.requestLine = *line;
    for (;;) {
      line = Line(request.raw);
      if (!line) return std::nullopt;
      if (line->empty()) break;
      request.headerLines.push_back(*line);
    }
    const auto encoding = request.Header("Transfer-Encoding");
    if (encoding && EqualsNoCase(*encoding, "chunked")) {
      for (;;) {
        line = Line(request.raw);
        if (!line) return std::nullopt;
        std::size_t size = 0;
        const auto sizeText = line->substr(0, line->find(';'));
        std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size, 16);
        if (size == 0) break;
        auto data = Bytes(size, request.raw);
        if (!data || !Line(request.raw)) return std::nullopt;
        request.body += *data;
      }
      // Trailer lines up to the blank line.
      do {
        line = Line(request.raw);
        if (!line) return std::nullopt;
      } while (!line->empty());
    } else if (const auto length = request.Header("Content-Length")) {
      std::size_t size = 0;
      std::from_chars(length->data(), length->data() + length->size(), size);
      auto data = Bytes(size, request.raw);
      if (!data) return std::nullopt;
      request.body = std::move(*data);
    }
    return request;
  }

 private:
  int fd_;
  int wakeFd_;
  std::string buffer_;
};

}  // namespace

std::optional<std::string> RecordedRequest::Header(std::string_view name) const {
  for (const auto& line : headerLines) {
    const auto parts = SplitHeader(line);
    if (parts && EqualsNoCase(parts->first, name)) return std::string(parts->second);
  }
  return std::nullopt;
}

std::size_t RecordedRequest::HeaderCount(std::string_view name) const {
  return static_cast<std::size_t>(std::count_if(headerLines.begin(), headerLines.end(), [&](const std::string& line) {
    const auto parts = SplitHeader(line);
    return parts && EqualsNoCase(parts->first, name);
  }));
}

std::string HttpResponse(std::string_view status, const std::vector<std::string>& headerLines, std::string_view body) {
  std::string out = "HTTP/1.1 ";
  out += status;
  out += "\r\n";
  for (const auto& line : headerLines) {
    out += line;
    out += "\r\n";
  }
  out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  out += body;
  return out;
}

ScriptedHttpServer::ScriptedHttpServer(std::vector<ScriptedResponse> script) : script_(std::move(script)) {
  if (script_.empty()) throw std::invalid_argument("ScriptedHttpServer: the script needs at least one response");
  Start();
}

ScriptedHttpServer::ScriptedHttpServer(Responder responder) : responder_(std::move(responder)) { Start(); }

void ScriptedHttpServer::Start() {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("ScriptedHttpServer: pipe failed");
  wakeRead_ = pipeFds[0];
  wakeWrite_ = pipeFds[1];

  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) throw std::runtime_error("ScriptedHttpServer: socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;  // the OS picks a free port
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listenFd_, 64) != 0) {
    throw std::runtime_error(std::string("ScriptedHttpServer: bind/listen failed: ") + std::strerror(errno));
  }
  socklen_t length = sizeof address;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

ScriptedHttpServer::~ScriptedHttpServer() {
  const char stop = 1;
  [[maybe_unused]] const ssize_t written = ::write(wakeWrite_, &stop, 1);
  if (acceptThread_.joinable()) acceptThread_.join();
  std::vector<ConnectionThread> threads;
  {
    std::lock_guard lock(mutex_);
    threads.swap(connectionThreads_);
  }
  for (auto& connection : threads) connection.thread.join();
  ::close(listenFd_);
  ::close(wakeRead_);
  ::close(wakeWrite_);
}

std::string ScriptedHttpServer::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<RecordedRequest> ScriptedHttpServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool ScriptedHttpServer::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return arrived_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

std::size_t ScriptedHttpServer::Connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

void ScriptedHttpServer::AcceptLoop() {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    const int r = ::poll(fds, 2, -1);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 || fds[1].revents != 0) return;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    ++connections_;
    // Threads of connections that have ended are joined here, so that a long run does not pile them up.
    std::erase_if(connectionThreads_, [](ConnectionThread& connection) {
      if (!connection.finished->load()) return false;
      connection.thread.join();
      return true;
    });
    auto finished = std::make_shared<std::atomic<bool>>(false);
    connectionThreads_.push_back({std::thread([this, fd, finished] {
                                    Serve(fd);
                                    finished->store(true);
                                  }),
                                  finished});
  }
}

ScriptedResponse ScriptedHttpServer::Answer(const RecordedRequest& request) {
  if (responder_) return responder_(request);
  std::lock_guard lock(mutex_);
  const std::size_t index = std::min(answered_++, script_.size() - 1);
  return script_[index];
}

void ScriptedHttpServer::Serve(int fd) {
  Connection connection(fd, wakeRead_);
  for (;;) {
    auto request = connection.ReadRequest();
    if (!request) break;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(*request);
    }
    arrived_.notify_all();
    const ScriptedResponse response = Answer(*request);
    if (response.silent) {
      connection.HoldOpen();
      break;
    }
    if (!connection.Pause(response.delay)) break;
    std::string_view bytes = response.bytes;
    if (response.cutAfter) bytes = bytes.substr(0, std::min(*response.cutAfter, bytes.size()));
    bool sent = true;
    while (sent && !bytes.empty()) {
      const std::size_t piece = response.pieceSize == 0 ? bytes.size() : std::min(response.pieceSize, bytes.size());
      sent = connection.Send(bytes.substr(0, piece));
      bytes.remove_prefix(piece);
      if (sent && !bytes.empty()) sent = connection.Pause(response.piecePause);
    }
    if (!sent) break;
    if (response.reset) {
      // A zero linger time makes close() send RST instead of FIN, and drops whatever is still queued: wait until
      // the peer has acknowledged the bytes sent, so that it sees them before the reset.
      for (int i = 0; i < 200 && connection.Unacknowledged() > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      linger hard{1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
      break;
    }
    if (response.cutAfter || response.close) break;
  }
  ::close(fd);
}

}  // namespace lantrel::test
