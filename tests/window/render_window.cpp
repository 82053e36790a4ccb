// Renders the start window and the instructions box to PNG files, so that a
// person can look at them. Usage: render_window OUTPUT_DIR (under QT_QPA_PLATFORM=offscreen).
#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "app/handlers.h"
#include "app/start_window.h"
#include "platform/gui_runtime.h"
#include "platform/gui_widgets.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Absolute now: the runtime makes the program's folder the current directory.
  const QDir out(QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".")).absolutePath());
  lantrel::InitializeRuntime(lantrel::ProgramFormData());
  lantrel::LoadStartWindow(lantrel::StartWindow);
  QWidget* window = lantrel::ProgramWindowWidget(lantrel::StartWindow);
  QApplication::processEvents();
  bool ok = window->grab().save(out.filePath(QStringLiteral("start-window.png")));

  // The box is modal: grab it from inside its own loop, then close it.
  QTimer::singleShot(200, [&] {
    if (QWidget* box = QApplication::activeModalWidget(); box != nullptr) {
      ok = box->grab().save(out.filePath(QStringLiteral("instructions-box.png"))) && ok;
      box->close();
    } else {
      ok = false;
    }
  });
  lantrel::OnHelpClicked();
  std::printf("%s\n", ok ? "rendered start-window.png and instructions-box.png" : "rendering failed");
  return ok ? 0 : 1;
}
