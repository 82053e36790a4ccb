// FindText and TextBetween on a 64 MiB text beside std::string::find on the
// same data. The marker stands at the very end, so every byte is scanned.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/text.h"
#include "web/text_between.h"

namespace {

// 64 MiB of filler before the marker, so a full scan dominates each timing.
constexpr std::size_t kSize = 64u << 20;

// ASCII filler, or a mix in which every other character is a GBK double-byte
// character ("中" = D6 D0).
const std::string& Haystack(bool gbk) {
  // Built once on first use, which each benchmark does before its timed loop, so building is never
  // timed.
  static const std::string ascii = [] {
    std::string s;
    // Each chunk is 31 bytes, so the filler overshoots kSize by at most 30 bytes and stays within
    // this reservation.
    s.reserve(kSize + 32);
    while (s.size() < kSize) s += "<song id=\"1\">abcdefghij</song>\n";
    return s + "<mp3dl>host.example</mp3dl>";
  }();
  static const std::string mixed = [] {
    std::string s;
    s.reserve(kSize + 32);
    while (s.size() < kSize) s += "\xD6\xD0<\xD6\xD0" "a\xD6\xD0[\xD6\xD0m\xD6\xD0p\xD6\xD0" "3\xD6\xD0";
    return s + "<mp3dl>host.example</mp3dl>";
  }();
  return gbk ? mixed : ascii;
}

// Called after the loop, when iterations() is known, so the bytes figure is iterations times the
// whole haystack, marker included.
void SetLabel(benchmark::State& state, bool gbk) {
  state.SetLabel(gbk ? "gbk-mix" : "ascii");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(Haystack(gbk).size()));
}

void BM_StdFind(benchmark::State& state) {
  const bool gbk = state.range(0) != 0;
  const std::string& text = Haystack(gbk);
  for (auto _ : state) {
    benchmark::DoNotOptimize(text.find("<mp3dl>"));
  }
  SetLabel(state, gbk);
}

void BM_FindText(benchmark::State& state) {
  const bool gbk = state.range(0) != 0;
  const std::string& text = Haystack(gbk);
  for (auto _ : state) {
    benchmark::DoNotOptimize(lantrel::FindText(text, "<mp3dl>"));
  }
  SetLabel(state, gbk);
}

void BM_FindTextCaseInsensitive(benchmark::State& state) {
  const bool gbk = state.range(0) != 0;
  const std::string& text = Haystack(gbk);
  for (auto _ : state) {
    // The marker is given in upper case while the haystack holds it in lower case, so only a
    // case-blind comparison finds it.
    benchmark::DoNotOptimize(lantrel::FindText(text, "<MP3DL>", 1, true));
  }
  SetLabel(state, gbk);
}

void BM_StdFindBetween(benchmark::State& state) {
  const bool gbk = state.range(0) != 0;
  const std::string& text = Haystack(gbk);
  for (auto _ : state) {
    // The 7 skips "<mp3dl>" itself; with the closing tag 12 bytes later, b - a is 12 and the
    // result is "host.example".
    const std::size_t a = text.find("<mp3dl>") + 7;
    const std::size_t b = text.find("</mp3dl>", a);
    benchmark::DoNotOptimize(text.substr(a, b - a));
  }
  SetLabel(state, gbk);
}

void BM_TextBetween(benchmark::State& state) {
  const bool gbk = state.range(0) != 0;
  const std::string& text = Haystack(gbk);
  for (auto _ : state) {
    benchmark::DoNotOptimize(lantrel::TextBetween(text, "<mp3dl>", "</mp3dl>"));
  }
  SetLabel(state, gbk);
}

BENCHMARK(BM_StdFind)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindTextCaseInsensitive)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdFindBetween)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextBetween)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Best of five runs of fn, in milliseconds.
template <typename Fn>
double BestMs(Fn fn) {
  // Starts far above any real time, so the first run always replaces it.
  double best = 1e300;
  for (int run = 0; run < 5; ++run) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(fn());
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    // Keeping the fastest of the five runs drops the runs slowed by other work on the machine.
    best = std::min(best, took.count());
  }
  return best;
}

// The goal is stated as a ratio to std::string::find on the same data.
void PrintRatios() {
  std::printf("\nratio to std::string::find (best of 5; goal: within 2x)\n");
  for (const bool gbk : {false, true}) {
    const std::string& text = Haystack(gbk);
    // The std::string figures are the baselines; a ratio of 1.50x means the routine took half
    // again as long as the plain search on the same data.
    const double find = BestMs([&] { return text.find("<mp3dl>"); });
    const double between = BestMs([&] {
      const std::size_t a = text.find("<mp3dl>") + 7;
      return text.substr(a, text.find("</mp3dl>", a) - a);
    });
    const double findText = BestMs([&] { return lantrel::FindText(text, "<mp3dl>"); });
    const double textBetween = BestMs([&] { return lantrel::TextBetween(text, "<mp3dl>", "</mp3dl>"); });
    std::printf("  %-8s FindText %.2fx   TextBetween %.2fx\n", gbk ? "gbk-mix" : "ascii", findText / find,
                textBetween / between);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Unknown flags end the program before any benchmark runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  // Runs after the registered benchmarks whatever filter was given, timing all four searches again
  // on both haystacks.
  PrintRatios();
  benchmark::Shutdown();
  return 0;
}
