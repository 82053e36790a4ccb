/*
 * Cuts out the text between two markers, searching for the back marker only after the end of the
 * front one.
 */
#include "web/text_between.h"

namespace lantrel {
namespace {

// "#引号" in code page 936.
constexpr std::string_view kQuoteEscape = "#\xD2\xFD\xBA\xC5";

}  // namespace

Text TextBetween(const Text& whole, const Text& frontMarker, const Text& backMarker, std::int64_t start,
                 bool caseInsensitive) {
  const Text front = ReplaceSubtext(frontMarker, kQuoteEscape, "\"", 1, -1, true);
  const Text back = ReplaceSubtext(backMarker, kQuoteEscape, "\"", 1, -1, true);
  std::int64_t a = FindText(whole, front, start, caseInsensitive);
  if (a == -1) {
    return {};
  }
  // Starting after the front marker keeps the two markers from overlapping.
  a += TextLength(front);
  const std::int64_t b = FindText(whole, back, a, caseInsensitive);
  if (b == -1) {
    return {};
  }
  // b - a is the length of the gap, so markers that touch give the empty text.
  return TextMid(whole, a, b - a);
}

}  // namespace lantrel
