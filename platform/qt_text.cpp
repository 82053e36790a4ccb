#include "platform/qt_text.h"

#include <algorithm>

#include "platform/codepage.h"

namespace lantrel {

QString TextToQString(std::string_view text) {
  // A widget's text, like a C string, ends at its first zero byte.
  text = text.substr(0, std::min(text.size(), text.find('\0')));
  if (text.empty()) {
    return {};
  }
  const int length = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(kCodePageGbk, 0, text.data(), length, nullptr, 0);
  QString out(n, QChar(0));
  MultiByteToWideChar(kCodePageGbk, 0, text.data(), length, reinterpret_cast<char16_t*>(out.data()), n);
  return out;
}

Text QStringToText(const QString& text) {
  if (text.isEmpty()) {
    return {};
  }
  const auto* units = reinterpret_cast<const char16_t*>(text.constData());
  const int length = static_cast<int>(text.size());
  const int n = WideCharToMultiByte(kCodePageGbk, 0, units, length, nullptr, 0, nullptr, nullptr);
  Text out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(kCodePageGbk, 0, units, length, out.data(), n, nullptr, nullptr);
  return out;
}

QColor ColourFromBgr(std::uint32_t bgr, int opacity) {
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF), static_cast<int>((bgr >> 16) & 0xFF),
                opacity);
}

}  // namespace lantrel
