// The skinned-control kit's message box, with a countdown shown in its title.
#pragma once

#include <cstdint>

#include "platform/text.h"

namespace lantrel {

// What SkinnedMessageBox returns when the box was closed without a button:
// by its countdown or by its close button.
inline constexpr int kMessageBoxClosedWithoutButton = 0;

// Shows a modal, skinned box with a title, a message ("\r\n" breaks the line)
// and one button per caption, centred on the screen; the other top-level
// windows are disabled while it is open. With countdownMs above 0 the title
// carries the remaining seconds, "title  (30秒)", and the box closes itself
// when the time has run out. A drag on its title bar moves it. Once it has
// closed, the window that was active before it opened is activated again.
// Returns the 1-based number of the pressed button, or
// kMessageBoxClosedWithoutButton.
int SkinnedMessageBox(const Text& title, const Text& message, const TextArray& buttons, std::int64_t countdownMs);

// The countdown's tick in milliseconds (1000); tests shorten it. 0 or less
// restores 1000.
void SetMessageBoxTickInterval(int milliseconds);

}  // namespace lantrel
