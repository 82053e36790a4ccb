#include "platform/gui_runtime.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/events.h"
#include "platform/fatal_error.h"
#include "platform/gui_widgets.h"
#include "platform/qt_text.h"
#include "platform/qt_translations.h"
#include "platform/skin_controls.h"
#include "platform/skin_window.h"
#include "platform/tick_count.h"

namespace lantrel {
namespace {

struct LoadedUnit {
  UnitKind kind;
  QPointer<QWidget> widget;
  TextUnit* text = nullptr;  // the widget as a text unit, or nullptr
};

struct LoadedWindow {
  QPointer<SkinnedWindow> widget;
  std::map<UnitId, LoadedUnit> units;
};

struct Runtime {
  QApplication* application = nullptr;  // created here when the process has none; lives until the end
  FormData forms;
  bool formsRead = false;
  std::vector<EventHandler> exitRoutines;
  std::map<WindowId, LoadedWindow> windows;
  bool loopStarted = false;
  QEventLoop* mainLoop = nullptr;
  bool suspended = false;
};

Runtime& State() {
  static Runtime runtime;
  return runtime;
}

// Arguments for a QApplication that the runtime creates: they must outlive it.
int g_argc = 1;
char g_arg0[] = "lantrel";
char* g_argv[] = {g_arg0, nullptr};

// The set variables that name a window system, as "NAME=value" separated by spaces; empty when none is set.
std::string DisplayVariables() {
  std::string named;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') {
      named += (named.empty() ? "" : " ") + std::string(name) + "=" + value;
    }
  }
  return named;
}

// Qt's messages while the application is being constructed, held back until it is known
// whether a window system could be opened: a failure then shows our line alone.
struct HeldMessage {
  QtMsgType type;
  QByteArray file, function, category;  // null where the context had no name
  int line;
  QString text;
};
std::mutex g_heldLock;  // the xcb plugin's event thread may report too
std::vector<HeldMessage> g_held;

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    // Qt's fatal message during construction means no platform plugin could be initialized.
    const std::string message =
        "lantrel: cannot open the window on " + DisplayVariables() +
        ": no window system could be used there.\n"
        "Run it where a display is running, or on a virtual display:  xvfb-run -a scripts/run.sh\n";
    std::fputs(message.c_str(), stderr);
    // Qt aborts once this returns; _Exit also skips static destructors that would meet a half-built application.
    std::_Exit(1);
  }
  const std::lock_guard lock(g_heldLock);
  g_held.push_back({type, context.file, context.function, context.category, context.line, text});
}

QApplication* CreateApplication() {
  const QtMessageHandler previous = qInstallMessageHandler(&HoldMessage);
  auto* application = new QApplication(g_argc, g_argv);
  qInstallMessageHandler(previous);
  std::vector<HeldMessage> held;
  {
    const std::lock_guard lock(g_heldLock);
    held.swap(g_held);
  }
  const auto name = [](const QByteArray& text) { return text.isNull() ? nullptr : text.constData(); };
  for (const HeldMessage& message : held) {
    const QMessageLogContext context(name(message.file), message.line, name(message.function), name(message.category));
    if (previous != nullptr) {
      previous(message.type, context, message.text);
    }
  }
  return application;
}

void ShowFatalErrorBox(int code, std::string_view message) {
  Runtime& rt = State();
  rt.suspended = true;
  QString text = QString::fromUtf8(ComposeFatalErrorMessage(code, message));
  // The box breaks lines at "\n"; the composed text ends its lines with "\r\n".
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QMessageBox box(QMessageBox::Critical, QStringLiteral("错误"), text, QMessageBox::Ok, nullptr);
  box.setObjectName(QStringLiteral("lantrelFatalErrorBox"));
  box.exec();
  rt.exitRoutines.clear();
  ExitProgram(-1);
}

[[noreturn]] void Fatal(const char* message) { ReportRuntimeError(0, message); }

bool FormIsReadable(const FormData& forms) {
  std::set<WindowId> windowIds;
  for (const WindowForm& form : forms.windows) {
    if (!windowIds.insert(form.windowId).second || form.units.empty() ||
        form.units.front().kind != UnitKind::kProgramWindow || form.units.front().width <= 0 ||
        form.units.front().height <= 0) {
      return false;
    }
    std::set<UnitId> unitIds;
    for (std::size_t i = 1; i < form.units.size(); ++i) {
      const UnitRecord& unit = form.units[i];
      if (!unitIds.insert(unit.id).second || unit.kind == UnitKind::kProgramWindow) {
        return false;
      }
    }
  }
  return !forms.windows.empty();
}

void Dispatch(EventHandler handler) {
  if (State().suspended || handler == nullptr) {
    return;
  }
  handler();
}

void OnProgramWindowClosed(WindowId windowId) {
  Runtime& rt = State();
  auto it = rt.windows.find(windowId);
  if (it == rt.windows.end()) {
    return;
  }
  // From here on the window counts as destroyed: its units can no longer be addressed.
  if (SkinnedWindow* widget = it->second.widget; widget != nullptr) {
    widget->deleteLater();
  }
  rt.windows.erase(it);
  // The quit is posted to the message loop itself; waits that process events
  // (DelayWithEvents, a handler's own loop) leave it for the loop to take.
  if (rt.windows.empty() && rt.loopStarted && rt.mainLoop != nullptr) {
    rt.mainLoop->exit(0);
  }
}

QWidget* CreateUnit(SkinnedWindow* window, const UnitRecord& unit, TextUnit** text) {
  QWidget* widget = nullptr;
  bool shown = unit.settings.shown;
  bool disabled = unit.settings.disabled;
  switch (unit.kind) {
    case UnitKind::kWindowEx:
      // The skin unit takes over the drawing of the whole window.
      window->ApplySkin(unit.settings);
      return nullptr;
    case UnitKind::kButtonEx: {
      auto* button = new ButtonEx(unit.settings, window);
      for (const EventBinding& binding : unit.events) {
        if (binding.eventIndex == kButtonClickEvent) {
          const EventHandler handler = binding.handler;
          QObject::connect(button, &QAbstractButton::clicked, button, [handler] { Dispatch(handler); });
        }
      }
      *text = button;
      widget = button;
      break;
    }
    case UnitKind::kLabelEx: {
      auto* label = new LabelEx(unit.settings, window);
      *text = label;
      widget = label;
      break;
    }
    case UnitKind::kEditboxEx: {
      auto* edit = new EditboxEx(unit.settings, window);
      *text = edit;
      widget = edit;
      break;
    }
    case UnitKind::kHtmlView:
      // No page is ever loaded into it: an empty placeholder keeps its place and shown state.
      widget = new QWidget(window);
      shown = (unit.flags & kUnitShown) != 0;
      disabled = (unit.flags & kUnitDisabled) != 0;
      break;
    case UnitKind::kProgramWindow:
      return nullptr;
  }
  widget->setGeometry(unit.left, unit.top, unit.width, unit.height);
  widget->setEnabled(!disabled);
  widget->setVisible(shown);
  return widget;
}

LoadedWindow* FindWindow(WindowId windowId) {
  Runtime& rt = State();
  auto it = rt.windows.find(windowId);
  return it == rt.windows.end() ? nullptr : &it->second;
}

TextUnit& TextUnitFor(WindowId windowId, UnitId unitId, int propertyIndex, int element) {
  LoadedWindow* window = FindWindow(windowId);
  if (window == nullptr) {
    Fatal(kWindowNotLoadedMessage);
  }
  auto it = window->units.find(unitId);
  if (it == window->units.end() || it->second.widget == nullptr) {
    Fatal(kUnitNotFoundMessage);
  }
  if (propertyIndex != kTextProperty || element != -1 || it->second.text == nullptr) {
    Fatal(kPropertyNotReadableMessage);
  }
  return *it->second.text;
}

}  // namespace

void InitializeRuntime(const FormData& forms) {
  Runtime& rt = State();
  if (QApplication::instance() == nullptr) {
    if (DisplayVariables().empty()) {
      std::fputs(
          "lantrel: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
          "Run it on a virtual display instead:  xvfb-run -a scripts/run.sh\n",
          stderr);
      std::exit(1);
    }
    rt.application = CreateApplication();
  }
  QApplication::setQuitOnLastWindowClosed(false);
  LoadQtTranslations(QLocale::system());
  QDir::setCurrent(QCoreApplication::applicationDirPath());
  SetFatalErrorHandler(&ShowFatalErrorBox);
  SetEventPump([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
  if (!FormIsReadable(forms)) {
    ReportRuntimeError(0, kFormDataUnreadableMessage);
  }
  rt.forms = forms;
  rt.formsRead = true;
}

void RegisterExitCallback(EventHandler routine) {
  std::vector<EventHandler>& list = State().exitRoutines;
  if (routine != nullptr && std::find(list.begin(), list.end(), routine) == list.end()) {
    list.push_back(routine);
  }
}

void LoadStartWindow(WindowId windowId) {
  Runtime& rt = State();
  const auto form = std::find_if(rt.forms.windows.begin(), rt.forms.windows.end(),
                                 [windowId](const WindowForm& f) { return f.windowId == windowId; });
  if (!rt.formsRead || form == rt.forms.windows.end()) {
    Fatal(kStartWindowLoadFailedMessage);
  }
  if (LoadedWindow* loaded = FindWindow(windowId); loaded != nullptr) {
    loaded->widget->show();
    return;
  }
  const UnitRecord& own = form->units.front();
  auto* window = new SkinnedWindow();
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  window->setWindowTitle(TextToQString(form->systemTitle));
  window->resize(own.width, own.height);
  if (const QScreen* screen = QGuiApplication::primaryScreen(); form->centred && screen != nullptr) {
    const QRect area = screen->geometry();
    window->move(area.left() + (area.width() - own.width) / 2, area.top() + (area.height() - own.height) / 2);
  } else {
    window->move(own.left, own.top);
  }

  LoadedWindow loaded;
  loaded.widget = window;
  // Created from the last stored unit to the first.
  for (auto it = form->units.rbegin(); it != form->units.rend() - 1; ++it) {
    TextUnit* text = nullptr;
    QWidget* widget = CreateUnit(window, *it, &text);
    loaded.units[it->id] = LoadedUnit{it->kind, widget, text};
  }
  QObject::connect(window, &SkinnedWindow::Closed, window, [windowId] { OnProgramWindowClosed(windowId); });
  rt.windows[windowId] = std::move(loaded);
  window->setVisible((own.flags & kUnitShown) != 0);
}

bool IsWindowLoaded(WindowId windowId) { return FindWindow(windowId) != nullptr; }

void RunMessageLoop() {
  Runtime& rt = State();
  rt.loopStarted = true;
  if (rt.windows.empty()) {
    return;
  }
  QEventLoop loop;
  rt.mainLoop = &loop;
  loop.exec();
  rt.mainLoop = nullptr;
}

void DelayWithEvents(std::int64_t milliseconds) {
  if (milliseconds <= 0) {
    return;
  }
  // Elapsed time is measured by unsigned difference, which stays right when
  // the 32-bit tick count wraps during the pause.
  const auto wanted = static_cast<std::uint32_t>(std::min<std::int64_t>(milliseconds, 0x7FFFFFFF));
  const std::uint32_t start = TickCount();
  const bool haveLoop = QCoreApplication::instance() != nullptr;
  QTimer wake;
  wake.setSingleShot(true);
  wake.setTimerType(Qt::PreciseTimer);
  for (;;) {
    ProcessEvents();
    ProcessEvents();
    const std::uint32_t elapsed = TickCount() - start;
    if (elapsed > wanted) {
      return;
    }
    // Rather than spin, sleep until the next event or the end of the pause.
    if (haveLoop) {
      wake.start(static_cast<int>(wanted - elapsed + 1));
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

Text ReadUnitProperty(WindowId windowId, UnitId unitId, int propertyIndex, int element) {
  return TextUnitFor(windowId, unitId, propertyIndex, element).UnitText();
}

void WriteUnitProperty(WindowId windowId, UnitId unitId, int propertyIndex, int element, const Text& value) {
  TextUnitFor(windowId, unitId, propertyIndex, element).SetUnitText(value);
}

bool EventDispatchSuspended() { return State().suspended; }

void ExitProgram(int exitCode) {
  Runtime& rt = State();
  rt.suspended = true;
  // Each routine once, in the order of registration; the list is emptied first
  // so that a routine that ends the program itself runs no other twice.
  const std::vector<EventHandler> routines = std::move(rt.exitRoutines);
  rt.exitRoutines.clear();
  for (EventHandler routine : routines) {
    routine();
  }
  // The kit's windows go away with the process; hide them so nothing is drawn meanwhile.
  for (auto& [id, window] : rt.windows) {
    if (window.widget != nullptr) {
      window.widget->hide();
    }
  }
  SetEventPump({});
  std::fflush(nullptr);
  std::exit(exitCode);
}

SkinnedWindow* ProgramWindowWidget(WindowId windowId) {
  LoadedWindow* window = FindWindow(windowId);
  return window == nullptr ? nullptr : window->widget.data();
}

QWidget* UnitWidget(WindowId windowId, UnitId unitId) {
  LoadedWindow* window = FindWindow(windowId);
  if (window == nullptr) {
    return nullptr;
  }
  auto it = window->units.find(unitId);
  return it == window->units.end() ? nullptr : it->second.widget.data();
}

}  // namespace lantrel
