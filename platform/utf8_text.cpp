/*
 * Converts among UTF-8, UTF-16 and code-page-936 text with ICU; the Text conversions pass through
 * UTF-16 and the code page helpers.
 */
#include "platform/utf8_text.h"

#include <unicode/unistr.h>

#include <string>

#include "platform/codepage.h"

namespace lantrel {

Text Utf8ToText(std::string_view utf8) { return Utf16ToGbk(Utf8ToUtf16(utf8)); }

std::u16string Utf8ToUtf16(std::string_view utf8) {
  const icu::UnicodeString wide =
      icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  // Copies the units out before wide is destroyed.
  return std::u16string(reinterpret_cast<const char16_t*>(wide.getBuffer()), static_cast<std::size_t>(wide.length()));
}

std::string Utf16ToUtf8(std::u16string_view wide) {
  std::string out;
  // A read-only alias over wide's units, without copying; false means no terminating zero.
  icu::UnicodeString(false, reinterpret_cast<const UChar*>(wide.data()), static_cast<int32_t>(wide.size()))
      .toUTF8String(out);
  return out;
}

std::string TextToUtf8(std::string_view text) { return Utf16ToUtf8(GbkToUtf16(text)); }

}  // namespace lantrel
