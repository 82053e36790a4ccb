// Form data: the fixed description of a program window and its units, from
// which the GUI runtime builds the window. The program ships it as data; the
// runtime reads it at start and the skinned-control kit builds each unit from
// its settings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/text.h"

namespace lantrel {

using WindowId = std::uint32_t;
using UnitId = std::uint32_t;

// Library number in the high 16 bits, type number in the low 16 bits.
enum class UnitKind : std::uint32_t {
  kProgramWindow = 0x00010001,
  kWindowEx = 0x00020001,
  kButtonEx = 0x00020002,
  kLabelEx = 0x00020003,
  kEditboxEx = 0x0002000E,
  kHtmlView = 0x00030001,
};

// Bits of UnitRecord::flags, read only for the program window and the HTML view.
inline constexpr std::uint32_t kUnitShown = 1u << 0;
inline constexpr std::uint32_t kUnitDisabled = 1u << 1;
inline constexpr std::uint32_t kUnitTabStop = 1u << 2;

// Event 0 of a ButtonEx is its click.
inline constexpr std::uint32_t kButtonClickEvent = 0;

// The text property of every button, label and edit box.
inline constexpr int kTextProperty = 8;

// A handler of a unit event: no arguments, no result, run on the GUI thread.
using EventHandler = void (*)();

struct EventBinding {
  std::uint32_t eventIndex = 0;
  EventHandler handler = nullptr;
};

// Colours are stored as 0x00BBGGRR (red in the low byte); opacities run from
// 0 (transparent) to 255 (opaque).
struct FontRecord {
  std::string face;  // UTF-8
  int pixelSize = 12;
  bool bold = false;
  int textOpacity = 255;
  std::uint32_t effectColour = 0x00FFFFFF;
  int effectOpacity = 0;
  // 6: the text with a halo in the effect colour; 3: plain text.
  int effectMode = 3;
};

// The kit's own font: "宋体" 12 px, nearly opaque, with a white effect; effect
// mode 6 draws the halo, mode 3 plain text.
inline FontRecord KitFont(int effectMode) {
  FontRecord font;
  font.face = "宋体";
  font.pixelSize = 12;
  font.textOpacity = 254;
  font.effectColour = 0x00FFFFFF;
  font.effectOpacity = 235;
  font.effectMode = effectMode;
  return font;
}

// The settings block of a kit unit. Each kind reads the fields it knows.
struct KitSettings {
  Text text;  // caption, label text or edit box content, or the skinned title
  std::uint32_t textColour = 0x00000000;
  bool shown = true;
  bool disabled = false;
  FontRecord font;
  int opacity = 255;  // the unit's own opacity within the window
  // LabelEx: value / 3 is the horizontal place (left, centre, right), value % 3 the vertical one.
  int alignment = 0;
  bool wordWrap = false;
  bool mouseColouring = false;
  std::uint32_t hoverColour = 0;
  std::uint32_t pressedColour = 0;
  // EditboxEx.
  bool multiLine = false;
  // WindowEx: the opacity of the whole window, units included.
  int windowOpacity = 255;
};

struct UnitRecord {
  UnitKind kind = UnitKind::kProgramWindow;
  UnitId id = 0;
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  UnitId parent = 0;
  std::uint32_t flags = 0;
  Text tag;
  std::uint32_t tabOrder = 0;
  std::vector<EventBinding> events;
  KitSettings settings;
};

// One program window: units[0] is the window's own record, the units follow
// in stored order (the runtime creates them from the last to the first).
struct WindowForm {
  WindowId windowId = 0;
  bool centred = true;
  Text systemTitle;
  std::vector<UnitRecord> units;
};

struct FormData {
  std::vector<WindowForm> windows;
};

}  // namespace lantrel
