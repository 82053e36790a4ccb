// SendWebRequest beside a bare libcurl loop, both against a scripted server on
// 127.0.0.1: many small GETs (a fresh handle per request on both sides) and
// one large body, with the peak of heap memory that the request holds.
#include <curl/curl.h>
#include <malloc.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "test_support/scripted_http_server.h"
#include "test_support/winhttp_fetch.h"
#include "web/web_request.h"

namespace {

// Heap bytes in use through operator new, and their peak since the last reset.
std::atomic<std::size_t> gInUse{0};
std::atomic<std::size_t> gPeak{0};

void Track(void* p) {
  if (p == nullptr) return;
  const std::size_t now = gInUse.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  std::size_t peak = gPeak.load();
  while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
  }
}

void Untrack(void* p) {
  if (p != nullptr) gInUse.fetch_sub(malloc_usable_size(p));
}

}  // namespace

// The replacements pair malloc with free themselves; GCC still sees new paired with free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  Track(p);
  return p;
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept {
  Untrack(p);
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
#pragma GCC diagnostic pop

namespace {

using lantrel::test::HttpResponse;
using lantrel::test::ScriptedHttpServer;

constexpr std::size_t kSmallBody = 1024;
constexpr std::size_t kLargeBody = 64u << 20;

std::size_t Append(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// One GET with a fresh easy handle, the body collected in memory.
std::string CurlGet(const std::string& url) {
  std::string body;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  return body;
}

void SmallGetSendWebRequest(benchmark::State& state) {
  ScriptedHttpServer server({{.bytes = HttpResponse("200 OK", {}, std::string(kSmallBody, 'x'))}});
  const std::string url = server.Url("/small");
  for (auto _ : state) {
    const lantrel::Text text = lantrel::SendWebRequest(url);
    if (text.size() != kSmallBody) state.SkipWithError("short body");
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(SmallGetSendWebRequest)->Iterations(1000)->Unit(benchmark::kMicrosecond);

void SmallGetBareCurl(benchmark::State& state) {
  ScriptedHttpServer server({{.bytes = HttpResponse("200 OK", {}, std::string(kSmallBody, 'x'))}});
  const std::string url = server.Url("/small");
  for (auto _ : state) {
    const std::string body = CurlGet(url);
    if (body.size() != kSmallBody) state.SkipWithError("short body");
    benchmark::DoNotOptimize(body.data());
  }
}
BENCHMARK(SmallGetBareCurl)->Iterations(1000)->Unit(benchmark::kMicrosecond);

// The same WinHTTP calls without the routine around them, to tell the layer's
// share of the time from the routine's own.
void SmallGetWinHttpCallsAlone(benchmark::State& state) {
  ScriptedHttpServer server({{.bytes = HttpResponse("200 OK", {}, std::string(kSmallBody, 'x'))}});
  lantrel::test::Call call;
  call.url = lantrel::test::Wide(server.Url("/small"));
  for (auto _ : state) {
    const lantrel::test::Outcome out = lantrel::test::Fetch(call);
    if (out.body.size() != kSmallBody) state.SkipWithError("short body");
    benchmark::DoNotOptimize(out.body.data());
  }
}
BENCHMARK(SmallGetWinHttpCallsAlone)->Iterations(1000)->Unit(benchmark::kMicrosecond);

// Runs fetch once per iteration and reports the peak heap growth during it,
// in MiB and as a multiple of the body size.
template <typename Fetch>
void LargeBody(benchmark::State& state, Fetch fetch) {
  ScriptedHttpServer server({{.bytes = HttpResponse("200 OK", {}, std::string(kLargeBody, 'y'))}});
  const std::string url = server.Url("/large");
  std::size_t worst = 0;
  for (auto _ : state) {
    const std::size_t base = gInUse.load();
    gPeak.store(base);
    const std::size_t size = fetch(url);
    worst = std::max(worst, gPeak.load() - base);
    if (size != kLargeBody) state.SkipWithError("short body");
  }
  state.counters["peak_MiB"] = static_cast<double>(worst) / (1 << 20);
  state.counters["peak_x_body"] = static_cast<double>(worst) / static_cast<double>(kLargeBody);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kLargeBody));
}

void LargeBodySendWebRequest(benchmark::State& state) {
  LargeBody(state, [](const std::string& url) {
    lantrel::ByteSet bytes;
    lantrel::WebRequestOptions options;
    options.responseBytes = &bytes;
    return lantrel::SendWebRequest(url, options).size();
  });
}
BENCHMARK(LargeBodySendWebRequest)->Iterations(5)->Unit(benchmark::kMillisecond);

void LargeBodyUrlOnly(benchmark::State& state) {
  LargeBody(state, [](const std::string& url) { return lantrel::SendWebRequest(url).size(); });
}
BENCHMARK(LargeBodyUrlOnly)->Iterations(5)->Unit(benchmark::kMillisecond);

void LargeBodyBareCurl(benchmark::State& state) {
  LargeBody(state, [](const std::string& url) { return CurlGet(url).size(); });
}
BENCHMARK(LargeBodyBareCurl)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
