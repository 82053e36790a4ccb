/*
 * Converts between code-page-936 text and UTF-16LE bytes. Each direction makes a sizing call and
 * then a filling call, and lays each code unit out low byte first.
 */
#include "web/text_convert.h"

#include <cstring>

#include "platform/codepage.h"

namespace lantrel {

ByteSet TextToWide(const Text& source, bool dropTerminator) {
  if (source.empty()) {
    return {};
  }
  // The conversion reads the text with its terminating zero, as a C string.
  const int units = MultiByteToWideChar(kCodePageGbk, 0, source.c_str(), -1, nullptr, 0);
  // The count includes the terminating zero: "ab" gives 3 units and a 6-byte buffer. A failed
  // sizing call gives 0 units and the empty buffer.
  ByteSet buffer = BlankByteSet(2 * static_cast<std::int64_t>(units));
  if (units == 0) {
    return buffer;
  }
  std::u16string wide(static_cast<std::size_t>(units), u'\0');
  MultiByteToWideChar(kCodePageGbk, 0, source.c_str(), -1, wide.data(), units);
  for (std::size_t i = 0; i < wide.size(); ++i) {
    buffer[2 * i] = static_cast<std::uint8_t>(wide[i] & 0xFF);
    buffer[2 * i + 1] = static_cast<std::uint8_t>(wide[i] >> 8);
  }
  if (dropTerminator) {
    // This cuts the zero unit, so 6 bytes become 4.
    buffer = ByteSetLeft(buffer, 2 * static_cast<std::int64_t>(units) - 2);
  }
  return buffer;
}

Text WideToText(const ByteSet& wideBytes) {
  const std::size_t n = wideBytes.size() / 2;
  if (n == 0) {
    return {};
  }
  std::u16string wide(n, u'\0');
  for (std::size_t i = 0; i < n; ++i) {
    // n = size / 2 drops an odd last byte.
    wide[i] = static_cast<char16_t>(wideBytes[2 * i] | (wideBytes[2 * i + 1] << 8));
  }
  const int units = static_cast<int>(n);
  // With an explicit unit count, no terminator is written; a size of 0 leaves the buffer empty.
  const int size = WideCharToMultiByte(kCodePageGbk, WC_COMPOSITECHECK, wide.data(), units, nullptr, 0, nullptr, nullptr);
  ByteSet buffer = BlankByteSet(size);
  if (size > 0) {
    WideCharToMultiByte(kCodePageGbk, WC_COMPOSITECHECK, wide.data(), units, reinterpret_cast<char*>(buffer.data()),
                        size, nullptr, nullptr);
  }
  return ToText(buffer);
}

}  // namespace lantrel
