// Test helpers for real widgets under QT_QPA_PLATFORM=offscreen.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/fatal_error.h"
#include "platform/form_data.h"
#include "platform/gui_runtime.h"
#include "platform/gui_widgets.h"

namespace lantrel::test {

// The one widget application of a test process, created on first use;
// offscreen unless the environment names another platform.
inline QApplication& Application() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  static int argc = 1;
  static char arg0[] = "lantrel_test";
  static char* argv[] = {arg0, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// A fatal run-time error, thrown by the handler that tests install in place
// of the error box, so that a test can catch what the box would show.
struct FatalError {
  int code;
  std::string message;
};

[[noreturn]] inline void ThrowFatalError(int code, std::string_view message) {
  throw FatalError{code, std::string(message)};
}

// InitializeRuntime with the given forms, then fatal errors thrown rather than shown.
inline void StartRuntime(const FormData& forms) {
  Application();
  InitializeRuntime(forms);
  SetFatalErrorHandler(&ThrowFatalError);
}

// Runs action on the modal widget (a message box) once one is open; gives up after timeoutMs.
inline void WhenModalOpens(std::function<void(QWidget*)> action, int timeoutMs = 5000) {
  auto* poll = new QTimer();
  auto started = std::make_shared<QElapsedTimer>();
  started->start();
  QObject::connect(poll, &QTimer::timeout, poll, [poll, started, action = std::move(action), timeoutMs] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr || started->elapsed() > timeoutMs) {
      poll->stop();
      poll->deleteLater();
      if (modal != nullptr) {
        action(modal);
      }
    }
  });
  poll->start(2);
}

// Closes every program window of the forms that is still loaded and lets
// deferred deletions run, so that the next test starts without windows.
inline void CloseWindows(const FormData& forms) {
  for (const WindowForm& form : forms.windows) {
    if (SkinnedWindow* window = ProgramWindowWidget(form.windowId); window != nullptr) {
      window->close();
    }
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace lantrel::test
