// Cutting a piece out of a text between two markers.
#pragma once

#include <cstdint>

#include "platform/text.h"

namespace lantrel {

// The bytes between the first frontMarker found at or after start (below 1:
// the first byte) and the first backMarker after it; the empty text when
// either is missing. In a marker, "#引号" stands for a double quote.
Text TextBetween(const Text& whole, const Text& frontMarker, const Text& backMarker, std::int64_t start = 0,
                 bool caseInsensitive = false);

}  // namespace lantrel
