// Private to the platform layer and its tests: the widgets behind the
// runtime's program windows and units.
#pragma once

#include <QWidget>

#include "platform/form_data.h"
#include "platform/skin_window.h"

namespace lantrel {

// The loaded program window with that id, or nullptr.
SkinnedWindow* ProgramWindowWidget(WindowId windowId);

// The widget of a unit of a loaded program window, or nullptr.
QWidget* UnitWidget(WindowId windowId, UnitId unitId);

}  // namespace lantrel
