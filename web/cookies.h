// Keeping a cookie text up to date with the cookies that a response sets.
//
// A cookie text is a run of items separated by ";"; spaces (0x20 and the
// full-width space A1 A1) carry no meaning in it. An item's name is what
// stands before its first "=", trimmed of spaces.
#pragma once

#include <cstdint>

#include "platform/text.h"

namespace lantrel {

// Merges newCookies into cookies: the received items first, in their order,
// then the old items whose name no received item (nor an earlier old item)
// has; items ending in "=deleted" are left out and exact repeats collapse.
// Afterwards cookies holds the merged text, joined with "; ", and newCookies
// its own former value without any space. Returns a copy of the merged text.
Text MergeCookies(Text& cookies, Text& newCookies);

// The item's name: the bytes before its first "=" (all of it without one),
// trimmed of spaces at both ends.
Text CookieItemName(const Text& item);

// 1 when the name of some element of items equals name exactly, else 0.
int ContainsCookieName(const TextArray& items, const Text& name);

// The distinct items of text split at separator, in order of first
// occurrence, joined with separator.
Text JoinDistinct(const Text& text, const Text& separator);

// The 1-based index of the first element equal to text, or -1.
std::int64_t FindExactItem(const TextArray& items, const Text& text);

}  // namespace lantrel
