// The window's costs: the CPU time of one 100 ms pause with events, the time
// from process start to the start window shown (offscreen) beside a bare Qt
// window of the same size, and the cost per character of writing and pasting
// a long text into an edit box.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QTextCursor>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/form_data.h"
#include "platform/gui_runtime.h"
#include "platform/qt_text.h"
#include "platform/skin_controls.h"

extern char** environ;

namespace {

void BM_PauseWithEvents100ms(benchmark::State& state) {
  for (auto _ : state) {
    lantrel::DelayWithEvents(100);
  }
}
BENCHMARK(BM_PauseWithEvents100ms)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

// Spawns the probe and waits for its "shown"; returns the seconds it took.
double SecondsToShown(const char* mode) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::string program = WINDOW_START_PROBE;
  std::string modeArg = mode;
  char* argv[] = {program.data(), modeArg.data(), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (spawned != 0) {
    close(pipeFds[0]);
    return -1;
  }
  char buffer[16];
  const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
  const auto shown = std::chrono::steady_clock::now();
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (n <= 0) return -1;
  return std::chrono::duration<double>(shown - start).count();
}

void BM_StartToWindowShown(benchmark::State& state, const char* mode) {
  for (auto _ : state) {
    const double seconds = SecondsToShown(mode);
    if (seconds < 0) {
      state.SkipWithError("the probe did not show its window");
      break;
    }
    state.SetIterationTime(seconds);
  }
}
BENCHMARK_CAPTURE(BM_StartToWindowShown, lantrel_start_window, "lantrel")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(BM_StartToWindowShown, bare_qt_window, "bare")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// Digits without any place to break a line, or words of eight digits and a blank.
QString LongText(std::int64_t length, bool blanks) {
  QString text;
  text.reserve(length);
  for (std::int64_t i = 0; i < length; ++i) {
    text += blanks && i % 9 == 8 ? u' ' : QChar(u'0' + static_cast<char16_t>(i % 10));
  }
  return text;
}

// A shown link box, as the start window has it (264 x 24, word wrap).
struct ShownEditBox {
  ShownEditBox() {
    lantrel::KitSettings settings;
    settings.font = lantrel::KitFont(3);
    settings.multiLine = true;
    settings.wordWrap = true;
    window.resize(322, 168);
    edit = new lantrel::EditboxEx(settings, &window);
    edit->setGeometry(48, 104, 264, 24);
    window.show();
    QApplication::processEvents();
  }
  // Until the box has laid the text out and drawn it.
  void Settle() {
    edit->repaint();
    QApplication::processEvents();
  }
  QWidget window;
  lantrel::EditboxEx* edit;
};

// The cost per character, for the counters of the two benchmarks below.
void ReportPerCharacter(benchmark::State& state) {
  state.counters["per_char"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

// The program writes a link (or a host or path cut out of a server's answer) into a box.
void BM_WriteIntoEditBox(benchmark::State& state) {
  ShownEditBox box;
  const lantrel::Text text = lantrel::QStringToText(LongText(state.range(0), state.range(1) != 0));
  for (auto _ : state) {
    box.edit->SetUnitText(text);
    box.Settle();
    state.PauseTiming();
    box.edit->SetUnitText("");
    box.Settle();
    state.ResumeTiming();
  }
  ReportPerCharacter(state);
}

// The user pastes (Ctrl+V) a long text after the number in the number box.
void BM_PasteIntoEditBox(benchmark::State& state) {
  ShownEditBox box;
  QApplication::clipboard()->setText(LongText(state.range(0), state.range(1) != 0));
  for (auto _ : state) {
    state.PauseTiming();
    box.edit->SetUnitText("6863658");
    box.edit->moveCursor(QTextCursor::End);
    box.Settle();
    state.ResumeTiming();
    box.edit->paste();
    box.Settle();
  }
  ReportPerCharacter(state);
}

// {characters, blanks}: no place to break a line, then a blank after every eight digits.
void LongTextSizes(benchmark::internal::Benchmark* bench) {
  bench->ArgNames({"chars", "blanks"});
  for (const int blanks : {0, 1}) {
    for (const int length : {100'000, 1'000'000}) {
      bench->Args({length, blanks});
    }
  }
  bench->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
}
BENCHMARK(BM_WriteIntoEditBox)->Apply(LongTextSizes);
BENCHMARK(BM_PasteIntoEditBox)->Apply(LongTextSizes);

}  // namespace

int main(int argc, char** argv) {
  // Offscreen unless a display is chosen; the probes inherit it.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  lantrel::FormData forms;
  lantrel::WindowForm form;
  form.windowId = 1;
  lantrel::UnitRecord own;
  own.width = 10;
  own.height = 10;
  form.units.push_back(own);
  forms.windows.push_back(form);
  lantrel::InitializeRuntime(forms);  // installs the event pump that the pause uses

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
