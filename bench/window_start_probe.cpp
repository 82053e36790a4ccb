// Started by window_bench: shows either the program's start window or a bare
// Qt window of the same size, prints "shown" once it is exposed, and ends.
#include <unistd.h>

#include <QApplication>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstring>

#include "app/start_window.h"
#include "platform/gui_runtime.h"
#include "platform/gui_widgets.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget* window = nullptr;
  QWidget bare;
  if (argc > 1 && std::strcmp(argv[1], "bare") == 0) {
    bare.resize(322, 168);
    bare.show();
    window = &bare;
  } else {
    lantrel::InitializeRuntime(lantrel::ProgramFormData());
    lantrel::LoadStartWindow(lantrel::StartWindow);
    window = lantrel::ProgramWindowWidget(lantrel::StartWindow);
  }
  while (window->windowHandle() == nullptr || !window->windowHandle()->isExposed()) {
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  // Drawn once, as the user would first see it.
  window->grab();
  std::puts("shown");
  std::fflush(stdout);
  _exit(0);
}
