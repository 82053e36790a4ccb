/*
 * Builds the start window's form data as a list of unit records: the window's own unit, then its
 * buttons, labels, a hidden HTML view, its edit boxes and a skin window. Small builders fill the
 * geometry every unit shares and the settings common to each kind, and each button carries its
 * click handler as an event entry. ProgramFormData wraps this one window for the runtime.
 */
#include "app/start_window.h"

#include "app/handlers.h"
#include "platform/utf8_text.h"

namespace lantrel {
namespace {

// Colours as stored, 0x00BBGGRR.
constexpr std::uint32_t kRed = 0x000000FF;
constexpr std::uint32_t kBlue = 0x00FF0000;
constexpr std::uint32_t kHelpBlue = 0x00C06000;  // RGB(0, 96, 192)
constexpr std::uint32_t kBlack = 0x00000000;

// Fills only kind, id and place; each builder below adds its kind's settings on top of it.
UnitRecord Unit(UnitKind kind, UnitId id, int left, int top, int width, int height) {
  UnitRecord unit;
  unit.kind = kind;
  unit.id = id;
  unit.left = left;
  unit.top = top;
  unit.width = width;
  unit.height = height;
  return unit;
}

UnitRecord Button(UnitId id, int left, int top, int width, const char* caption, std::uint32_t colour,
                  EventHandler onClick) {
  // Every button, label and edit box is 24 high, so only the width changes from unit to unit.
  UnitRecord unit = Unit(UnitKind::kButtonEx, id, left, top, width, 24);
  unit.settings.text = Utf8ToText(caption);
  unit.settings.textColour = colour;
  unit.settings.font = KitFont(6);
  // Binding the handler here is what makes a click on the button reach it.
  unit.events.push_back({kButtonClickEvent, onClick});
  return unit;
}

UnitRecord Label(UnitId id, int left, int top, int width, const char* text) {
  UnitRecord unit = Unit(UnitKind::kLabelEx, id, left, top, width, 24);
  unit.settings.text = Utf8ToText(text);
  unit.settings.textColour = kRed;
  unit.settings.font = KitFont(6);
  unit.settings.alignment = 4;  // centred both ways
  unit.settings.wordWrap = true;
  unit.settings.mouseColouring = false;
  unit.settings.hoverColour = 0x00FF0000;
  unit.settings.pressedColour = 0x000000FF;
  return unit;
}

UnitRecord Edit(UnitId id, int left, int top, int width, const char* text, std::uint32_t colour, bool shown) {
  UnitRecord unit = Unit(UnitKind::kEditboxEx, id, left, top, width, 24);
  unit.settings.text = Utf8ToText(text);
  unit.settings.textColour = colour;
  unit.settings.shown = shown;
  unit.settings.font = KitFont(3);
  unit.settings.multiLine = true;
  unit.settings.wordWrap = true;
  return unit;
}

}  // namespace

WindowForm StartWindowForm() {
  WindowForm form;
  form.windowId = StartWindow;
  form.centred = true;  // the stored place 50, 50 is not used

  // The window's own unit is 322 by 168, and the two buttons on its bottom row fit that width:
  // HelpButton spans 8 to 160, PictureHelpButton 168 to 312, leaving 8 on each side.
  UnitRecord window = Unit(UnitKind::kProgramWindow, StartWindowOwnUnit, 50, 50, 322, 168);
  window.flags = kUnitShown;
  form.units.push_back(window);

  form.units.push_back(Button(PictureHelpButton, 168, 136, 144, "图片说明", kHelpBlue, &OnPictureHelpClicked));
  form.units.push_back(Button(HelpButton, 8, 136, 152, "使用说明", kHelpBlue, &OnHelpClicked));
  form.units.push_back(Label(SiteLabel, 8, 48, 304, "Velmor软件站：www.velmor-soft.com"));
  form.units.push_back(Label(TitleLabel, 8, 32, 304, "Lantrel 酷我音乐 MP3 直链获取工具"));
  form.units.push_back(Button(CopyButton, 240, 72, 72, "复制", kBlue, &OnCopyClicked));

  UnitRecord html = Unit(UnitKind::kHtmlView, HiddenHtmlView, 240, 176, 24, 16);
  html.flags = 0;  // never shown
  form.units.push_back(html);

  form.units.push_back(Label(Mp3Label, 8, 104, 42, "MP3："));
  form.units.push_back(Label(NumberLabel, 8, 72, 42, "数字："));
  // On the row at top 72, SongNumberEdit spans 48 to 136, FetchButton 152 to 224 and CopyButton
  // 240 to 312.
  form.units.push_back(Button(FetchButton, 152, 72, 72, "获取", kRed, &OnFetchClicked));
  // Only the two shown edit boxes start with sample texts: the song number to look up and a link
  // in the form the fetch writes.
  form.units.push_back(Edit(LinkEdit, 48, 104, 264, kSampleLink, kBlue, true));
  // PathEdit and HostEdit stay hidden and empty until a fetch writes the cut-out path and host
  // into them; the fetch then reads them back to build the link.
  form.units.push_back(Edit(PathEdit, 248, 8, 56, "", kBlack, false));
  form.units.push_back(Edit(HostEdit, 184, 8, 56, "", kBlack, false));
  form.units.push_back(Edit(SongNumberEdit, 48, 72, 88, kSampleSongNumber, kBlue, true));

  UnitRecord skin = Unit(UnitKind::kWindowEx, SkinWindow, 0, 0, 48, 48);
  skin.settings.text = Utf8ToText("Lantrel");
  skin.settings.textColour = kRed;
  skin.settings.font = KitFont(6);
  skin.settings.windowOpacity = 200;
  form.units.push_back(skin);
  return form;
}

// The form data holds StartWindow alone.
FormData ProgramFormData() {
  FormData data;
  data.windows.push_back(StartWindowForm());
  return data;
}

}  // namespace lantrel
