// The system clipboard.
#pragma once

#include <functional>

#include "platform/text.h"

namespace lantrel {

// Puts text (code page 936, up to its first zero byte) on the clipboard as
// plain text; true when it is there.
bool SetClipboardText(const Text& text);

// Replaces what SetClipboardText does (tests record the text); an empty
// function restores the system clipboard.
void SetClipboardBackend(std::function<bool(const Text&)> backend);

}  // namespace lantrel
