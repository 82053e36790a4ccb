// The program's life in child processes: start, close, the exit routine and
// the exit code; a fatal error; no display, or one that cannot be used.
#include "app/program.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QAbstractButton>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/kept_response.h"
#include "app/start_window.h"
#include "platform/fatal_error.h"
#include "test_support/gui.h"

namespace lantrel {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Runs after the exit routines, as the process ends: shows whether the kept answer was released.
void ReportKeptResponse() {
  // A size of 0 alone would also follow from clearing the string; a capacity under 100 shows that
  // the 4096-byte buffer was let go as well.
  std::fprintf(stderr, "[kept=%zu capacity<100=%d]\n", KeptResponse.size(), KeptResponse.capacity() < 100 ? 1 : 0);
}

// Stands for a last answer held from a fetch.
void HoldAnAnswer() {
  // 4096 characters make the buffer large enough that the capacity check in ReportKeptResponse can
  // tell released storage from a string that was only emptied.
  KeptResponse.assign(4096, 'x');
  // The report appears in the output only if the process ends through the normal exit path, so the
  // expected text also shows how ExitProgram ends the process.
  std::atexit(&ReportKeptResponse);
}

class ProgramTest : public ::testing::Test {
 protected:
  // The threadsafe style re-executes the test binary for each EXPECT_EXIT instead of forking, so
  // the child starts with no Qt threads or application state inherited from the parent.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ProgramTest, ClosingTheWindowReleasesTheKeptAnswerAndEndsWithZero) {
  // The block runs in the child process: its stderr is matched by the last argument, and the child
  // must end with the given exit code.
  EXPECT_EXIT(
      {
        test::Application();
        HoldAnAnswer();
        QTimer::singleShot(0, [] {
          // A zero-delay timer runs only once ProgramEntry's event loop is running, so the window
          // that is checked and closed is the one the program itself loaded.
          std::fprintf(stderr, "[window loaded=%d]\n", IsWindowLoaded(StartWindow) ? 1 : 0);
          // The skin's close button is the user's way out; the expected output then shows
          // ProgramEntry returning 0, followed by the exit routines emptying the kept answer.
          ProgramWindowWidget(StartWindow)->CloseButton()->click();
        });
        const int code = ProgramEntry();
        std::fprintf(stderr, "[entry returned %d]\n", code);
        ExitProgram(code);
      },
      ::testing::ExitedWithCode(0),
      ::testing::AllOf(HasSubstr("[window loaded=1]\n[entry returned 0]\n"), HasSubstr("[kept=0 capacity<100=1]")));
}

TEST_F(ProgramTest, MinimisingAndRestoringKeepsTheProgramRunning) {
  // Timers at 0, 50 and 100 ms minimise the window, then check and restore it, then close it,
  // leaving the window system time to apply each state.
  EXPECT_EXIT(
      {
        test::Application();
        QTimer::singleShot(0, [] { ProgramWindowWidget(StartWindow)->MinimiseButton()->click(); });
        QTimer::singleShot(50, [] {
          SkinnedWindow* window = ProgramWindowWidget(StartWindow);
          // This must read 1: minimising neither ends the program nor unloads the window.
          std::fprintf(stderr, "[minimised=%d]\n", window->isMinimized() ? 1 : 0);
          window->showNormal();
        });
        QTimer::singleShot(100, [] {
          std::fprintf(stderr, "[still loaded=%d]\n", IsWindowLoaded(StartWindow) ? 1 : 0);
          ProgramWindowWidget(StartWindow)->CloseButton()->click();
        });
        ExitProgram(ProgramEntry());
      },
      ::testing::ExitedWithCode(0), HasSubstr("[minimised=1]\n[still loaded=1]\n"));
}

// A runtime error ends with 255, the low byte of -1 as an exit status, and the kept answer must
// still hold 4096 characters, because the release seen on a normal close does not happen here.
TEST_F(ProgramTest, AFatalErrorEndsWithMinusOneAndKeepsTheAnswer) {
  EXPECT_EXIT(
      {
        test::Application();
        HoldAnAnswer();
        test::WhenModalOpens([](QWidget* modal) {
          auto* box = qobject_cast<QMessageBox*>(modal);
          // Title and text are printed between brackets so the matcher compares both exactly,
          // including the line breaks inside the box text.
          std::fprintf(stderr, "[%s|%s]\n", box->windowTitle().toUtf8().constData(), box->text().toUtf8().constData());
          // Pressing OK dismisses the modal box, which lets the program go on to its fatal exit.
          box->button(QMessageBox::Ok)->click();
        });
        QTimer::singleShot(0, [] { ReportRuntimeError(kIndexBeyondCount, kIndexBeyondCountMessage); });
        ExitProgram(ProgramEntry());
      },
      ::testing::ExitedWithCode(255),
      ::testing::AllOf(HasSubstr("[错误|运行时出错!\n\n错误代码：1\n\n错误信息：数组成员引用下标超出定义范围\n]"),
                       HasSubstr("[kept=4096")));
}

// status holds pclose's raw wait status, to be read with WIFEXITED and WEXITSTATUS; it is -1 when
// popen itself failed.
struct ChildRun {
  int status;
  std::string output;
};

// Starts the built program under env with these environment changes; stdout and stderr together.
ChildRun RunProgram(const std::string& environment) {
  // The changes go through env, so a "-u NAME" entry unsets a variable and NAME=value sets one for
  // the child only; 2>&1 folds stderr into the pipe so every message is read.
  const std::string command = "env " + environment + " " + LANTREL_PROGRAM + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return {-1, "popen failed"};
  }
  std::string output;
  char buffer[256];
  // fgets stops at each newline or after 255 bytes, so a long line arrives in pieces that the
  // appends join back together.
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    output += buffer;
  }
  // pclose waits for the child and returns its status, which is why the pipe is drained first.
  return {pclose(pipe), output};
}

// An X display number where no server listens: neither its socket nor its lock file exists.
std::string UnusedXDisplay() {
  // Counting up from 997 skips every number that has an X socket or lock file, so the returned
  // ":N" names a display that no local server answers.
  int number = 997;
  while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)) ||
         QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number))) {
    ++number;
  }
  return ":" + std::to_string(number);
}

TEST(ProgramWithoutUsableDisplay, SaysWhichDisplayAndEndsWithOne) {
  const std::string display = UnusedXDisplay();
  // No compositor's socket can be in an empty runtime folder.
  const QTemporaryDir runtimeDir;
  ASSERT_TRUE(runtimeDir.isValid());
  // The three cases are an X display with no server, a Wayland name with no socket in the empty
  // runtime folder, and no display variable at all, where the message must point to xvfb-run; each
  // must end with code 1.
  const struct {
    std::string environment;
    std::vector<std::string> expected;
  } cases[] = {
      {"-u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=" + display, {"DISPLAY=" + display}},
      {"-u DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR=" + runtimeDir.path().toStdString() +
           " WAYLAND_DISPLAY=lantrel-no-compositor",
       {"WAYLAND_DISPLAY=lantrel-no-compositor"}},
      {"-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM", {"no display", "xvfb-run"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("env " + c.environment);
    const ChildRun run = RunProgram(c.environment);
    // WIFEXITED rules out a death by signal, for which WEXITSTATUS would carry no meaning.
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 1) << run.output;
    for (const std::string& text : c.expected) {
      EXPECT_THAT(run.output, HasSubstr(text));
    }
    // The message must come from the program's own check: neither Qt's platform-plugin failure
    // text nor any qt.qpa log line may appear.
    EXPECT_THAT(run.output, Not(HasSubstr("could not be initialized")));
    EXPECT_THAT(run.output, Not(HasSubstr("qt.qpa")));
  }
}

}  // namespace
}  // namespace lantrel
