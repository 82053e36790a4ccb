#include "platform/qt_text.h"

#include <algorithm>

#include "platform/codepage.h"

namespace lantrel {

QString TextToQString(std::string_view text) {
  // A widget's text, like a C string, ends at its first zero byte.
  const std::u16string wide = GbkToUtf16(text.substr(0, std::min(text.size(), text.find('\0'))));
  return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
}

Text QStringToText(const QString& text) {
  return Utf16ToGbk(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.constData()), static_cast<std::size_t>(text.size())));
}

QColor ColourFromBgr(std::uint32_t bgr, int opacity) {
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF), static_cast<int>((bgr >> 16) & 0xFF),
                opacity);
}

}  // namespace lantrel
