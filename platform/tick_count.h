// The system's millisecond tick count, replaceable in tests.
#pragma once

#include <cstdint>
#include <functional>

namespace lantrel {

// Milliseconds since some fixed moment, wrapping at 2^32.
std::uint32_t TickCount();

// Replaces the tick source; an empty function restores the steady clock.
void SetTickSource(std::function<std::uint32_t()> source);

}  // namespace lantrel
