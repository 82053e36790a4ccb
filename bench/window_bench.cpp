// The window's costs: the CPU time of one 100 ms pause with events, the time
// from process start to the start window shown (offscreen) beside a bare Qt
// window of the same size, and the cost per character of writing and pasting
// a long text into an edit box, beside Qt's own edit for a text of many lines.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QWidget>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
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

// The texts written and pasted into a box, as the box shows them.
enum class TextKind : std::uint8_t {
  kDigits,         // digits without any place to break a line
  kWords,          // words of eight digits and a blank
  kNoBreakSpaces,  // "a" and U+00A0 NO-BREAK SPACE over and over: a line never breaks at U+00A0
  kOutsideBmp,     // U+1D400 MATHEMATICAL BOLD CAPITAL A over and over, each a surrogate pair
  kShortLines,     // lines of 19 letters, each ended by a line break
};
// The kinds' names in the benchmarks' names, in the order of TextKind.
constexpr std::array<const char*, 5> kTextKindNames = {"digits", "words", "no_break_spaces", "outside_bmp",
                                                       "short_lines"};

// A text of the kind, length UTF-16 code units long: for kOutsideBmp that is
// length / 2 characters (100,000 units hold 50,000 of them).
QString LongText(std::int64_t length, TextKind kind) {
  QString text;
  text.reserve(length);
  for (std::int64_t i = 0; i < length; ++i) {
    const auto digit = static_cast<char16_t>(u'0' + i % 10);
    switch (kind) {
      case TextKind::kDigits:
        text += QChar(digit);
        break;
      case TextKind::kWords:
        text += i % 9 == 8 ? QChar(u' ') : QChar(digit);
        break;
      case TextKind::kNoBreakSpaces:
        text += i % 2 == 1 ? QChar(u'\u00A0') : QChar(u'a');
        break;
      case TextKind::kOutsideBmp:
        // U+1D400 is D835 DC00 in UTF-16.
        text += i % 2 == 1 ? QChar(u'\xDC00') : QChar(u'\xD835');
        break;
      case TextKind::kShortLines:
        text += i % 20 == 19 ? QChar(u'\n') : QChar(static_cast<char16_t>(u'a' + i % 20));
        break;
    }
  }
  return text;
}

// A box shown where the start window has its link box (264 x 24).
void ShowBox(QWidget& window, QPlainTextEdit& edit) {
  window.resize(322, 168);
  edit.setGeometry(48, 104, 264, 24);
  window.show();
  QApplication::processEvents();
}

// Until the box has laid the text out and drawn it.
void SettleBox(QPlainTextEdit& edit) {
  edit.repaint();
  QApplication::processEvents();
}

// A shown link box, as the start window has it (word wrap).
struct ShownEditBox {
  ShownEditBox() {
    lantrel::KitSettings settings;
    settings.font = lantrel::KitFont(3);
    settings.multiLine = true;
    settings.wordWrap = true;
    edit = new lantrel::EditboxEx(settings, &window);
    ShowBox(window, *edit);
  }
  void Settle() { SettleBox(*edit); }
  QWidget window;
  lantrel::EditboxEx* edit;
};

// The cost per character (UTF-16 code unit), for the counters of the benchmarks below.
void ReportPerCharacter(benchmark::State& state) {
  state.counters["per_char"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

// The program writes a link (or a host or path cut out of a server's answer) into a box.
// Its texts are code page 936, with "\r\n" for a line break (a lone "\n" would
// show as a control picture, not a new line). That code page has
// neither U+00A0 nor U+1D400 (each becomes a '?'), so a text it cannot carry is
// set in its widget form instead, as SetUnitText sets it after the conversion:
// the figure is then the box's cost for the whole text set at once, and the
// label says so.
void BM_WriteIntoEditBox(benchmark::State& state, TextKind kind) {
  ShownEditBox box;
  const QString shown = LongText(state.range(0), kind);
  const lantrel::Text text = lantrel::QStringToText(lantrel::WidgetTextToEditText(shown));
  const bool carried = lantrel::EditTextToWidget(lantrel::TextToQString(text)) == shown;
  if (!carried) {
    state.SetLabel("widget form");
  }
  for (auto _ : state) {
    if (carried) {
      box.edit->SetUnitText(text);
    } else {
      box.edit->setPlainText(shown);
      box.edit->moveCursor(QTextCursor::Start);
    }
    box.Settle();
    state.PauseTiming();
    box.edit->SetUnitText("");
    box.Settle();
    state.ResumeTiming();
  }
  ReportPerCharacter(state);
}

// The user pastes (Ctrl+V) a long text after a song number, into a box of the link box's size.
void BM_PasteIntoEditBox(benchmark::State& state, TextKind kind) {
  ShownEditBox box;
  QApplication::clipboard()->setText(LongText(state.range(0), kind));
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

// For comparison: Qt's own edit with its own word wrap, in the same font and
// size, setting the same text.
void BM_WriteIntoQtsOwnEdit(benchmark::State& state, TextKind kind) {
  QWidget window;
  auto* edit = new QPlainTextEdit(&window);
  edit->setFont(lantrel::KitFont(lantrel::KitFont(3)));
  edit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  ShowBox(window, *edit);
  const QString text = LongText(state.range(0), kind);
  for (auto _ : state) {
    edit->setPlainText(text);
    SettleBox(*edit);
    state.PauseTiming();
    edit->setPlainText(QString());
    SettleBox(*edit);
    state.ResumeTiming();
  }
  ReportPerCharacter(state);
}

// Registers bench for each of the kinds at 100,000 and 1,000,000 characters,
// named like "BM_WriteIntoEditBox/text:words/chars:100000".
void RegisterLongTexts(const char* name, void (*bench)(benchmark::State&, TextKind),
                       std::initializer_list<TextKind> kinds) {
  for (const TextKind kind : kinds) {
    const std::string fullName = std::string(name) + "/text:" + kTextKindNames[static_cast<std::size_t>(kind)];
    benchmark::RegisterBenchmark(fullName.c_str(), bench, kind)
        ->ArgName("chars")
        ->Arg(100'000)
        ->Arg(1'000'000)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3)
        ->UseRealTime();
  }
}

void RegisterLongTextBenchmarks() {
  const std::initializer_list<TextKind> all = {TextKind::kDigits, TextKind::kWords, TextKind::kNoBreakSpaces,
                                               TextKind::kOutsideBmp, TextKind::kShortLines};
  RegisterLongTexts("BM_WriteIntoEditBox", BM_WriteIntoEditBox, all);
  RegisterLongTexts("BM_PasteIntoEditBox", BM_PasteIntoEditBox, all);
  // Qt's own word wrap looks ahead to the end of a run without a place to
  // break for every line it lays out, seconds for 100,000 digits and far
  // longer for 1,000,000; the short lines are where the two compare.
  RegisterLongTexts("BM_WriteIntoQtsOwnEdit", BM_WriteIntoQtsOwnEdit, {TextKind::kShortLines});
}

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

  RegisterLongTextBenchmarks();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
