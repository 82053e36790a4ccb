// MergeCookies beside the step-by-step merge that scans the whole list for
// every name and item, on n received items and n old ones. Half of the old
// names are among the received ones, and every tenth received item is a
// deletion.
#include <benchmark/benchmark.h>

#include <string>

#include "tests/test_support/literal_cookie_merge.h"
#include "web/cookies.h"

namespace {

lantrel::Text CookieText(std::int64_t n, std::int64_t firstName, bool deletions) {
  lantrel::Text text;
  for (std::int64_t i = 0; i < n; ++i) {
    if (i > 0) text += "; ";
    const std::int64_t name = firstName + i;
    text += "cookie_" + std::to_string(name) + "=";
    text += deletions && i % 10 == 0 ? "deleted" : "value" + std::to_string(name * 7919 % 100000);
  }
  return text;
}

template <lantrel::Text (*Merge)(lantrel::Text&, lantrel::Text&)>
void BM_Merge(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  const lantrel::Text oldCookies = CookieText(n, 0, false);
  const lantrel::Text received = CookieText(n, n / 2, true);
  for (auto _ : state) {
    lantrel::Text cookies = oldCookies;
    lantrel::Text newCookies = received;
    benchmark::DoNotOptimize(Merge(cookies, newCookies));
  }
  state.SetItemsProcessed(state.iterations() * 2 * n);
}

void BM_MergeCookies(benchmark::State& state) { BM_Merge<lantrel::MergeCookies>(state); }
void BM_LiteralMergeCookies(benchmark::State& state) { BM_Merge<lantrel::test::LiteralMergeCookies>(state); }

BENCHMARK(BM_MergeCookies)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiteralMergeCookies)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
// The quadratic form takes seconds at this size: one run is enough to show it.
BENCHMARK(BM_LiteralMergeCookies)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
