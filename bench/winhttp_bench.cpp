// The WinHTTP calls on libcurl beside bare libcurl: many small GETs (a fresh handle per request on both sides) and
// one large body (time and peak memory), against a scripted server on 127.0.0.1.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "test_support/scripted_http_server.h"
#include "test_support/winhttp_fetch.h"

namespace lantrel {
namespace {

constexpr std::size_t kSmallBody = 1024;
constexpr std::size_t kLargeBody = 64u << 20;

// The scripted server runs in a child process, so that the response it holds does not count in this process's
// memory. The child serves until the parent closes the pipe.
class ForkedServer {
 public:
  explicit ForkedServer(std::size_t bodySize) {
    int toParent[2], toChild[2];
    if (::pipe(toParent) != 0 || ::pipe(toChild) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(toParent[0]);
      ::close(toChild[1]);
      {
        test::ScriptedHttpServer server({{.bytes = test::HttpResponse("200 OK", {}, std::string(bodySize, 'x'))}});
        const std::uint16_t port = server.port();
        if (::write(toParent[1], &port, sizeof port) != sizeof port) ::_exit(1);
        char ignored;
        while (::read(toChild[0], &ignored, 1) > 0) {
        }
      }
      ::_exit(0);
    }
    ::close(toParent[1]);
    ::close(toChild[0]);
    toChild_ = toChild[1];
    if (::read(toParent[0], &port_, sizeof port_) != sizeof port_) std::abort();
    ::close(toParent[0]);
  }
  ~ForkedServer() {
    ::close(toChild_);
    ::waitpid(pid_, nullptr, 0);
  }
  ForkedServer(const ForkedServer&) = delete;
  ForkedServer& operator=(const ForkedServer&) = delete;

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/data"; }

 private:
  pid_t pid_ = -1;
  int toChild_ = -1;
  std::uint16_t port_ = 0;
};

// Peak memory of this process: reset the high-water mark, and read it (and the current size) in bytes.
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }
long long StatusBytes(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(field)) return std::stoll(line.substr(std::strlen(field))) * 1024;
  }
  return 0;
}

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

std::string BareCurlGet(const std::string& url) {
  std::string body;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), curl_easy_cleanup);
  curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy.get(), CURLOPT_PROXY, "");
  curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &body);
  if (curl_easy_perform(easy.get()) != CURLE_OK) body.clear();
  return body;
}

std::string WinHttpGet(const std::string& url) { return test::Fetch({.url = test::Wide(url)}).body; }

template <std::string (*Get)(const std::string&)>
void SmallGets(benchmark::State& state) {
  ForkedServer server(kSmallBody);
  const std::string url = server.Url();
  for (auto _ : state) {
    const std::string body = Get(url);
    if (body.size() != kSmallBody) state.SkipWithError("short body");
  }
  state.SetItemsProcessed(state.iterations());
}

template <std::string (*Get)(const std::string&)>
void LargeBody(benchmark::State& state) {
  ForkedServer server(kLargeBody);
  const std::string url = server.Url();
  double peakOverBody = 0;
  for (auto _ : state) {
    ResetPeakMemory();
    const long long before = StatusBytes("VmRSS:");
    const std::string body = Get(url);
    const long long peak = StatusBytes("VmHWM:");
    if (body.size() != kLargeBody) state.SkipWithError("short body");
    peakOverBody = std::max(peakOverBody, static_cast<double>(peak - before) / kLargeBody);
  }
  state.counters["peak_x_body"] = peakOverBody;
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kLargeBody));
}

BENCHMARK(SmallGets<WinHttpGet>)->Name("SmallGets/WinHttp")->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(SmallGets<BareCurlGet>)->Name("SmallGets/BareCurl")->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(LargeBody<WinHttpGet>)->Name("LargeBody64MiB/WinHttp")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(LargeBody<BareCurlGet>)->Name("LargeBody64MiB/BareCurl")->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lantrel

BENCHMARK_MAIN();
