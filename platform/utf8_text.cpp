#include "platform/utf8_text.h"

#include <unicode/unistr.h>

#include <string>

#include "platform/codepage.h"

namespace lantrel {

Text Utf8ToText(std::string_view utf8) {
  if (utf8.empty()) {
    return {};
  }
  const icu::UnicodeString wide =
      icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  const auto* units = reinterpret_cast<const char16_t*>(wide.getBuffer());
  const int n = WideCharToMultiByte(kCodePageGbk, 0, units, wide.length(), nullptr, 0, nullptr, nullptr);
  Text out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(kCodePageGbk, 0, units, wide.length(), out.data(), n, nullptr, nullptr);
  return out;
}

std::string TextToUtf8(std::string_view text) {
  if (text.empty()) {
    return {};
  }
  const int length = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(kCodePageGbk, 0, text.data(), length, nullptr, 0);
  std::u16string wide(static_cast<std::size_t>(n), u'\0');
  MultiByteToWideChar(kCodePageGbk, 0, text.data(), length, wide.data(), n);
  std::string out;
  icu::UnicodeString(false, reinterpret_cast<const UChar*>(wide.data()), static_cast<int32_t>(wide.size()))
      .toUTF8String(out);
  return out;
}

}  // namespace lantrel
