// The window's costs: the CPU time of one 100 ms pause with events, and the
// time from process start to the start window shown (offscreen) beside a
// bare Qt window of the same size.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/form_data.h"
#include "platform/gui_runtime.h"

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
