// The copy, instructions and picture buttons: each one call into the platform.
#include "app/handlers.h"
#include "app/start_window.h"
#include "platform/clipboard.h"
#include "platform/gui_runtime.h"
#include "platform/shell.h"
#include "platform/skinned_message_box.h"
#include "platform/utf8_text.h"

namespace lantrel {

void OnCopyClicked() {
  const Text text = ReadUnitProperty(StartWindow, LinkEdit, kTextProperty, -1);
  SetClipboardText(text);
}

void OnHelpClicked() {
  TextArray buttons;
  buttons.Append(Utf8ToText(kHelpBoxButton));
  SkinnedMessageBox(Utf8ToText(kHelpBoxTitle), Utf8ToText(kUsageText), buttons, kHelpBoxCountdownMs);
}

void OnPictureHelpClicked() { OpenUrl(Utf8ToText(PictureHelpAddress)); }

}  // namespace lantrel
