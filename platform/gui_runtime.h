// The GUI runtime: program windows built from form data, the message loop,
// unit properties by (window id, unit id, property index), exit routines,
// the fatal error box and the process's end.
#pragma once

#include <cstdint>

#include "platform/form_data.h"
#include "platform/text.h"

namespace lantrel {

// Messages of the runtime's own fatal errors (UTF-8), raised with code 0.
inline constexpr const char* kFormDataUnreadableMessage = "载入窗口模板数据段出错!";
inline constexpr const char* kStartWindowLoadFailedMessage = "载入启动窗口失败";
inline constexpr const char* kWindowNotLoadedMessage = "窗口未载入";
inline constexpr const char* kUnitNotFoundMessage = "窗口单元不存在";
inline constexpr const char* kPropertyNotReadableMessage = "窗口单元属性不存在";

// Prepares the runtime before anything else of the program runs: the widget
// application (unless one exists already) with Qt's own texts in the system's
// language, the current directory (the program's folder), the fatal error
// box, event processing and the program's form data. Form data that cannot be
// read is a fatal error.
void InitializeRuntime(const FormData& forms);

// Appends a routine to the exit-routine list unless it is in it already.
void RegisterExitCallback(EventHandler routine);

// Builds the program window with that id from the form data and shows it; a
// window that cannot be loaded is a fatal error.
void LoadStartWindow(WindowId windowId);

// True while the program window with that id exists (loaded and not closed).
bool IsWindowLoaded(WindowId windowId);

// Dispatches events until the last program window is gone; returns at once
// when there is none.
void RunMessageLoop();

// Returns after at least milliseconds by TickCount(), processing window
// events meanwhile; 0 or less returns at once.
void DelayWithEvents(std::int64_t milliseconds);

// The text (property 8) of a unit, as a new Text; an edit box's line breaks
// read as "\r\n". element must be -1. An unknown window, unit or property is
// a fatal error.
Text ReadUnitProperty(WindowId windowId, UnitId unitId, int propertyIndex, int element);

// Replaces the text (property 8) of a unit with a copy of value, which ends
// at its first zero byte. Errors as ReadUnitProperty.
void WriteUnitProperty(WindowId windowId, UnitId unitId, int propertyIndex, int element, const Text& value);

// True once the shut-down or a fatal error has begun; no unit event reaches a
// handler from then on.
bool EventDispatchSuspended();

// The shut-down: suspends event dispatch, runs the exit routines once in
// the order of registration, empties the list, closes the windows and ends
// the process with exitCode.
[[noreturn]] void ExitProgram(int exitCode);

}  // namespace lantrel
