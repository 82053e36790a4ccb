// Texts of the program's own constants: UTF-8 in source, code page 936 in a Text.
#pragma once

#include <string>
#include <string_view>

#include "platform/text.h"

namespace lantrel {

// The code-page-936 text of a UTF-8 string; a character that the code page
// lacks becomes '?'.
Text Utf8ToText(std::string_view utf8);

// The UTF-8 form of a code-page-936 text (for messages and tests).
std::string TextToUtf8(std::string_view text);

// The UTF-16 code units of a UTF-8 string; a malformed sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);

// The UTF-8 form of UTF-16 code units; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view wide);

}  // namespace lantrel
