// The shell's "open" verb for a web address.
#pragma once

#include <functional>

#include "platform/text.h"

namespace lantrel {

// Asks the desktop to open the address (code page 936) with its default
// handler. A failure is silent.
void OpenUrl(const Text& address);

// Replaces what OpenUrl does (tests record the address); an empty function
// restores the desktop's handler.
void SetUrlOpener(std::function<void(const Text&)> opener);

}  // namespace lantrel
