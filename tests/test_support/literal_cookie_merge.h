// The cookie merge done step by step, every name and item looked up by a
// full scan of its list. It is quadratic and kept only as the reference that
// the fast MergeCookies must agree with, byte for byte, on any input.
#pragma once

#include "platform/text.h"
#include "web/cookies.h"

namespace lantrel::test {

inline Text LiteralJoinDistinct(const Text& text, const Text& separator) {
  const TextArray parts = SplitText(text, separator);
  TextArray seen;
  Text result;
  const std::int64_t count = parts.Count();
  for (std::int64_t i = 1; i <= count; ++i) {
    if (FindExactItem(seen, parts.At(i)) == -1) {
      seen.Append(parts.At(i));
      result += parts.At(i);
      result += separator;
    }
  }
  return TextLeft(result, TextLength(result) - TextLength(separator));
}

inline Text LiteralMergeCookies(Text& cookies, Text& newCookies) {
  cookies = RemoveAllSpaces(cookies);
  newCookies = RemoveAllSpaces(newCookies);
  const TextArray oldItems = SplitText(cookies, ";");
  TextArray merged = SplitText(newCookies, ";");
  const std::int64_t oldCount = oldItems.Count();
  for (std::int64_t i = 1; i <= oldCount; ++i) {
    if (ContainsCookieName(merged, CookieItemName(oldItems.At(i))) == 0) {
      merged.Append(oldItems.At(i));
    }
  }
  cookies.clear();
  const std::int64_t mergedCount = merged.Count();
  for (std::int64_t i = 1; i <= mergedCount; ++i) {
    if (TextRight(merged.At(i), 8) != "=deleted") {
      cookies += merged.At(i);
      cookies += "; ";
    }
  }
  cookies = TextLeft(cookies, TextLength(cookies) - 2);
  cookies = LiteralJoinDistinct(cookies, "; ");
  return cookies;
}

}  // namespace lantrel::test
