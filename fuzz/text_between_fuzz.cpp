// TextBetween: whatever it cuts stands in the text right after an occurrence
// of the front marker at or after start (an empty one: at the first byte),
// and right before the first back marker that follows it.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "web/text_between.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lantrel;
  using test::Hex;
  FuzzedDataProvider input(data, size);
  const Text whole = input.ConsumeRandomLengthString();
  const Text frontMarker = input.ConsumeRandomLengthString();
  const Text backMarker = input.ConsumeRandomLengthString();
  const auto start = input.ConsumeIntegralInRange<std::int64_t>(-1, 254);
  const bool caseInsensitive = input.ConsumeBool();

  const Text cut = TextBetween(whole, frontMarker, backMarker, start, caseInsensitive);
  const std::string shown = "whole [" + Hex(whole) + "] front [" + Hex(frontMarker) + "] back [" + Hex(backMarker) +
                            "] start " + std::to_string(start) + " caseInsensitive " +
                            std::to_string(caseInsensitive) + " cut [" + Hex(cut) + "]";
  if (cut.empty()) {
    return 0;
  }
  // "#引号" in a marker stands for a double quote.
  const Text front = ReplaceSubtext(frontMarker, "#\xD2\xFD\xBA\xC5", "\"", 1, -1, true);
  const Text back = ReplaceSubtext(backMarker, "#\xD2\xFD\xBA\xC5", "\"", 1, -1, true);
  FUZZ_CHECK(!back.empty(), shown);
  if (front.empty()) {
    // An empty front marker is found at the first byte, wherever the search starts.
    FUZZ_CHECK(TextLeft(whole, TextLength(cut)) == cut, shown);
  } else {
    FUZZ_CHECK(FindText(whole, front + cut + back, start, caseInsensitive) != -1, shown);
  }
  // The cut holds no earlier back marker, not even one that runs on into the real one.
  FUZZ_CHECK(FindText(cut + back, back, 1, caseInsensitive) == TextLength(cut) + 1, shown);
  return 0;
}
