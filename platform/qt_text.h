// Private to the platform layer and its tests: texts across the widget
// boundary, through code page 936.
#pragma once

#include <QColor>
#include <QString>
#include <cstdint>
#include <string_view>

#include "platform/text.h"

namespace lantrel {

// The UTF-16 form of a code-page-936 text, up to its first zero byte.
QString TextToQString(std::string_view text);

// The code-page-936 form of a widget's text; characters outside the code page become '?'.
Text QStringToText(const QString& text);

// A stored colour 0x00BBGGRR with an opacity of 0 to 255.
QColor ColourFromBgr(std::uint32_t bgr, int opacity = 255);

}  // namespace lantrel
