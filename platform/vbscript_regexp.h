// "VBScript.RegExp": regular expressions over UTF-16 text in the dialect of the
// scripting engines' ECMAScript: "." is any character but a line feed; \w \d \s
// are ASCII classes; ^ and $ work per line under Multiline; no dot-all mode.
//
// Members: Pattern, IgnoreCase, Global, Multiline (properties, all off or empty
// at first); Execute(subject) gives a collection (Count, Item(index from 0)) of
// matches (Value, FirstIndex, Length, SubMatches: Count, Item(index from 0));
// Test(subject); Replace(subject, replacement) with $1..$99, $&, $`, $' and $$.
// A pattern the dialect rejects makes Execute, Test and Replace fail.
#pragma once

#include "platform/com.h"

namespace lantrel {

// A new pattern object; registered as "VBScript.RegExp".
ComObjectRef CreateVBScriptRegExp();

}  // namespace lantrel
