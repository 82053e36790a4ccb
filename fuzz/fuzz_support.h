// What every fuzz target shares: a check that stops the run with the failing
// input shown, and the fuzzer's own reading of its input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "test_support/hex.h"

namespace lantrel::fuzz {

// Reports a broken property with the bytes involved, then aborts so that
// libFuzzer records the input as a finding.
[[noreturn]] inline void Fail(const char* file, int line, const char* check, const std::string& detail) {
  std::fprintf(stderr, "\n%s:%d: property broken: %s\n%s\n", file, line, check, detail.c_str());
  std::abort();
}

}  // namespace lantrel::fuzz

// FUZZ_CHECK(condition, detail): detail is a std::string built only on failure.
#define FUZZ_CHECK(condition, detail)                                   \
  do {                                                                  \
    if (!(condition)) {                                                 \
      ::lantrel::fuzz::Fail(__FILE__, __LINE__, #condition, (detail)); \
    }                                                                   \
  } while (false)
