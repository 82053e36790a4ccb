// Texts across the UTF-16 boundary of the HTTP layer, through code page 936.
#pragma once

#include "platform/text.h"

namespace lantrel {

// The UTF-16LE code units of source as bytes, then one zero code unit unless
// dropTerminator is true. The empty text gives the empty byte set.
ByteSet TextToWide(const Text& source, bool dropTerminator = false);

// The code-page-936 text of the UTF-16LE code units in wideBytes, up to the
// first zero code unit; an odd last byte is ignored.
Text WideToText(const ByteSet& wideBytes);

}  // namespace lantrel
