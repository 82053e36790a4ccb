// The response charset step as a request meets it: the charset search in the
// first 1024 bytes of a page, and the whole step decoding a UTF-8 body of 1 MiB;
// beside them a regular-expression search over a 1 MiB subject.
#include <benchmark/benchmark.h>

#include <string>

#include "web/charset_step.h"

namespace {

using lantrel::ByteSet;
using lantrel::ComObjectHolder;
using lantrel::RegexMatcher;
using lantrel::Text;
using lantrel::VariantHolder;

const Text kCharsetPattern = "<meta.+?charset=[^\\w]?([-\\w]+)";

// A page whose declaration comes late in its head, so that the lazy repetition runs long.
std::string Page(std::size_t size) {
  std::string page = "<html><head><meta name=\"viewport\" content=\"width=device-width\">";
  while (page.size() < 900) page += "<link rel=\"stylesheet\" href=\"/s.css\">";
  page += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head><body>";
  while (page.size() < size) page += "<p>\xE4\xB8\xAD\xE6\x96\x87 text, \xE6\xAD\x8C\xE6\x9B\xB2</p>\n";
  return page + "</body></html>";
}

void BM_CharsetSearchInHead(benchmark::State& state) {
  const Text head = Page(1024).substr(0, 1024);
  RegexMatcher matcher;
  for (auto _ : state) {
    benchmark::DoNotOptimize(matcher.RegexSearch(kCharsetPattern, head));
    benchmark::DoNotOptimize(matcher.RegexSubmatchText(1, 1));
  }
}
BENCHMARK(BM_CharsetSearchInHead);

void BM_ConvertUtf8Body(benchmark::State& state) {
  const std::string page = Page(static_cast<std::size_t>(state.range(0)));
  const ByteSet body(page.begin(), page.end());
  RegexMatcher matcher;
  for (auto _ : state) {
    Text text = page;
    Text declared;
    ComObjectHolder stream;
    VariantHolder bodyVariant;
    lantrel::ConvertResponseCharset(text, body, matcher, declared, stream, bodyVariant);
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ConvertUtf8Body)->Arg(1 << 20);

void BM_GlobalSearchLargeSubject(benchmark::State& state) {
  const std::string page = Page(1 << 20);
  RegexMatcher matcher;
  for (auto _ : state) {
    benchmark::DoNotOptimize(matcher.RegexSearch("<p>([^<]*)</p>", page));
    benchmark::DoNotOptimize(matcher.RegexMatchCount());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (1 << 20));
}
BENCHMARK(BM_GlobalSearchLargeSubject);

}  // namespace

BENCHMARK_MAIN();
