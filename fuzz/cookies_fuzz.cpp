// MergeCookies on any two cookie texts: it gives exactly what the
// step-by-step merge gives, rewrites both variables, and the merged text
// holds no deletion and no item twice.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <unordered_set>

#include "fuzz/fuzz_support.h"
#include "test_support/literal_cookie_merge.h"
#include "web/cookies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lantrel;
  using test::Hex;
  // The first text takes a length chosen by the fuzzer and the second takes every byte left, so
  // either one can be empty.
  FuzzedDataProvider input(data, size);
  const Text cookiesBefore = input.ConsumeRandomLengthString();
  const Text newBefore = input.ConsumeRemainingBytesAsString();
  const std::string shown = "cookies [" + Hex(cookiesBefore) + "] newCookies [" + Hex(newBefore) + "]";

  Text cookies = cookiesBefore;
  Text newCookies = newBefore;
  // MergeCookies writes into both arguments. The checks below test the value it returns, the
  // merged text left in cookies, and newCookies left with every space removed.
  const Text merged = MergeCookies(cookies, newCookies);
  FUZZ_CHECK(cookies == merged, shown);
  FUZZ_CHECK(newCookies == RemoveAllSpaces(newBefore), shown);

  Text literalCookies = cookiesBefore;
  Text literalNew = newBefore;
  // The step-by-step merge works on its own copies, so its result and its rewritten newCookies can
  // each be compared with the fast path's.
  const Text literal = test::LiteralMergeCookies(literalCookies, literalNew);
  FUZZ_CHECK(merged == literal, shown + " fast [" + Hex(merged) + "] literal [" + Hex(literal) + "]");
  FUZZ_CHECK(newCookies == literalNew, shown);

  const TextArray items = SplitText(merged, "; ");
  std::unordered_set<Text> seen;
  // TextArray indexes from 1. An item that appears twice makes insert return false on its second
  // pass.
  for (std::int64_t i = 1; i <= items.Count(); ++i) {
    const Text& item = items.At(i);
    FUZZ_CHECK(TextRight(item, 8) != "=deleted", shown + " merged [" + Hex(merged) + "]");
    FUZZ_CHECK(seen.insert(item).second, shown + " merged [" + Hex(merged) + "] repeats [" + Hex(item) + "]");
  }
  return 0;
}
