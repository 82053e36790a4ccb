// The GUI runtime with a small fixture window: unit texts by ids, typing,
// click dispatch, the fatal errors of bad addresses and bad form data, the
// end of the message loop and the pause with events.
#include "platform/gui_runtime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>
#include <cstdio>
#include <cstdlib>

#include "platform/events.h"
#include "platform/tick_count.h"
#include "test_support/gui.h"
#include "test_support/hex.h"

namespace lantrel {
namespace {

// Ids shared by FixtureForms and the tests; units must keep distinct ids within the window, since
// duplicates make the form data fatal.
constexpr WindowId kWindow = 0x52000042;
constexpr UnitId kButton = 0x10;
constexpr UnitId kLabel = 0x11;
constexpr UnitId kEdit = 0x12;
constexpr UnitId kHiddenEdit = 0x13;
constexpr UnitId kSkin = 0x14;
constexpr UnitId kHtml = 0x15;

// The stderr line lets death tests check that no click reached a handler while the fatal error box
// was up.
int g_clicks = 0;
void CountClick() {
  ++g_clicks;
  std::fprintf(stderr, "clicked\n");
}

// Lets a test set the click handler's body at run time; when empty, a click does nothing.
std::function<void()> g_onClick;
void RunOnClick() {
  if (g_onClick) g_onClick();
}

// Builds a unit with a position, a size and a font face; callers add text, flags, settings and
// events afterwards.
UnitRecord Record(UnitKind kind, UnitId id, int left, int top, int width, int height) {
  UnitRecord unit;
  unit.kind = kind;
  unit.id = id;
  unit.left = left;
  unit.top = top;
  unit.width = width;
  unit.height = height;
  unit.settings.font.face = "宋体";
  return unit;
}

// One window: entry 0 is the program window itself with a size, followed by a button bound to
// onClick, a label, a multi-line edit box, a hidden edit box, a skin and an HTML view. The
// unreadable-form-data test shows that the window's place as entry 0, its size and unique ids are
// all required.
FormData FixtureForms(EventHandler onClick = &CountClick) {
  WindowForm form;
  form.windowId = kWindow;
  UnitRecord own = Record(UnitKind::kProgramWindow, 0x06010000, 50, 50, 240, 120);
  own.flags = kUnitShown;
  form.units.push_back(own);
  UnitRecord button = Record(UnitKind::kButtonEx, kButton, 8, 80, 80, 24);
  button.settings.text = "OK";
  // Only the button has a click event, so clicks on other units have no handler to reach.
  button.events.push_back({kButtonClickEvent, onClick});
  form.units.push_back(button);
  UnitRecord label = Record(UnitKind::kLabelEx, kLabel, 8, 32, 200, 24);
  label.settings.text = "\xB1\xEA\xC7\xA9";  // "标签"
  form.units.push_back(label);
  UnitRecord edit = Record(UnitKind::kEditboxEx, kEdit, 8, 56, 200, 24);
  edit.settings.multiLine = true;
  form.units.push_back(edit);
  UnitRecord hidden = Record(UnitKind::kEditboxEx, kHiddenEdit, 100, 80, 60, 24);
  // Starts hidden, so the text tests also cover a unit that is not visible.
  hidden.settings.shown = false;
  form.units.push_back(hidden);
  // The skin and the HTML view keep default settings; the skin gets no widget, and the HTML view
  // has no readable text.
  form.units.push_back(Record(UnitKind::kWindowEx, kSkin, 0, 0, 48, 48));
  form.units.push_back(Record(UnitKind::kHtmlView, kHtml, 100, 200, 20, 20));
  FormData forms;
  forms.windows.push_back(form);
  return forms;
}

class GuiRuntimeTest : public ::testing::Test {
 protected:
  // Click state is reset first because the globals outlive each test; the start window must be
  // loaded before any unit is addressed.
  void SetUp() override {
    g_clicks = 0;
    g_onClick = nullptr;
    forms_ = FixtureForms();
    test::StartRuntime(forms_);
    LoadStartWindow(kWindow);
  }
  // Restores the real tick source in case a test replaced it.
  void TearDown() override {
    test::CloseWindows(forms_);
    SetTickSource({});
  }
  // Null for a unit that has no widget of its own, such as the skin.
  QWidget* Unit(UnitId id) { return UnitWidget(kWindow, id); }

  FormData forms_;
};

TEST_F(GuiRuntimeTest, TextsRoundTripByIdsInEveryTextUnit) {
  struct Case {
    const char* what;
    Text written;
    Text readBack;
  };
  const Case cases[] = {
      {"ascii", "6863658", "6863658"},
      {"gbk", "\xD6\xD0\xCE\xC4 abc", "\xD6\xD0\xCE\xC4 abc"},
      {"euro, 0x80 in code page 936", "\x80", "\x80"},
      {"empty", "", ""},
      {"ends at the first zero byte", Text("ab\0cd", 5), "ab"},
  };
  for (const UnitId unit : {kButton, kLabel, kEdit, kHiddenEdit}) {
    for (const Case& c : cases) {
      // Property 8 with element -1 is the text address; other values are fatal, as the bad-address
      // test shows.
      WriteUnitProperty(kWindow, unit, kTextProperty, -1, c.written);
      EXPECT_EQ(test::Hex(ReadUnitProperty(kWindow, unit, kTextProperty, -1)), test::Hex(c.readBack))
          << c.what << " in unit " << unit << ", written " << test::Hex(c.written);
    }
  }
}

TEST_F(GuiRuntimeTest, EditBoxesKeepLineBreaksExactly) {
  // CR LF pairs are line breaks, while a lone CR or LF must keep its exact bytes through a write
  // and a read.
  const Text cases[] = {
      "one\r\ntwo",    // a line break
      "\r\n\r\n",      // empty lines only
      "a\nb",          // a lone LF is not a line break, and reads back as itself
      "a\rb",          // so is a lone CR
      "a\r\r\nb\n\r",  // a mix
      "\xD6\xD0\r\n\xCE\xC4",
  };
  for (const UnitId unit : {kEdit, kHiddenEdit}) {
    for (const Text& text : cases) {
      WriteUnitProperty(kWindow, unit, kTextProperty, -1, text);
      EXPECT_EQ(test::Hex(ReadUnitProperty(kWindow, unit, kTextProperty, -1)), test::Hex(text)) << "unit " << unit;
    }
  }
  // A line break shows as a second line in the widget.
  WriteUnitProperty(kWindow, kEdit, kTextProperty, -1, "one\r\ntwo");
  // Two blocks show that the CR LF became a real line break rather than visible characters.
  EXPECT_EQ(static_cast<QPlainTextEdit*>(Unit(kEdit))->document()->blockCount(), 2);
}

TEST_F(GuiRuntimeTest, EditBoxesGiveBackBytesThatNoGbkTextHolds) {
  // A fetch writes what a server sent into the boxes and builds the link from what it reads back.
  const Text cases[] = {
      "h\x81\x34",           // a lead byte with a trail byte that no character has
      "\xFF/a.mp3",          // a byte that begins no character
      "path\xB0",            // a lead byte at the end
      "\x01\x1F\x7F\t",      // control characters
      "\x81\x34\r\n\xFF\n",  // with line breaks, lone LF included
  };
  // Bytes that decode to no character must come back unchanged from both the visible and the
  // hidden box, as long as nobody has edited them.
  for (const UnitId unit : {kEdit, kHiddenEdit}) {
    for (const Text& text : cases) {
      WriteUnitProperty(kWindow, unit, kTextProperty, -1, text);
      EXPECT_EQ(test::Hex(ReadUnitProperty(kWindow, unit, kTextProperty, -1)), test::Hex(text)) << "unit " << unit;
    }
  }
  // Once the user has changed the text, the box gives what it shows.
  auto* edit = static_cast<QPlainTextEdit*>(Unit(kEdit));
  // After a key press the box reads from what it shows, so the stored byte is no longer returned,
  // yet the typed digit is the last byte.
  WriteUnitProperty(kWindow, kEdit, kTextProperty, -1, "\xFF");
  edit->moveCursor(QTextCursor::End);
  QTest::keyClicks(edit, QStringLiteral("7"));
  const Text typed = ReadUnitProperty(kWindow, kEdit, kTextProperty, -1);
  EXPECT_NE(typed, "\xFF");
  EXPECT_EQ(typed.back(), '7') << test::Hex(typed);
}

// Return and Shift+Enter both read back as CR LF, and a typed character comes back in code page
// 936.
TEST_F(GuiRuntimeTest, TypedTextAndEnterReadBackWithCrLf) {
  auto* edit = static_cast<QPlainTextEdit*>(Unit(kEdit));
  WriteUnitProperty(kWindow, kEdit, kTextProperty, -1, "");
  QWidget* window = ProgramWindowWidget(kWindow);
  window->activateWindow();
  // The window must be active before the click can give the edit box focus; otherwise key events
  // would reach no widget.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  QTest::mouseClick(edit->viewport(), Qt::LeftButton);
  ASSERT_TRUE(edit->hasFocus());
  QTest::keyClicks(edit, QStringLiteral("12"));
  QTest::keyClick(edit, Qt::Key_Return);
  // A key event with no key code carries a character that the keys alone could not type.
  QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QStringLiteral("中"), Qt::NoModifier);
  QTest::keyClick(edit, Qt::Key_Enter, Qt::ShiftModifier);
  EXPECT_EQ(test::Hex(ReadUnitProperty(kWindow, kEdit, kTextProperty, -1)), test::Hex("12\r\n\xD6\xD0\r\n"));
}

TEST_F(GuiRuntimeTest, ClickOnAButtonCallsItsBoundHandlerOnly) {
  QTest::mouseClick(Unit(kButton), Qt::LeftButton);
  EXPECT_EQ(g_clicks, 1);
  QTest::mouseClick(Unit(kLabel), Qt::LeftButton);
  QTest::mouseClick(Unit(kEdit), Qt::LeftButton);
  // This point lies outside the button and every other unit, so a click on the bare window must
  // not reach the button's handler either.
  QTest::mouseClick(ProgramWindowWidget(kWindow), Qt::LeftButton, {}, QPoint(120, 110));
  EXPECT_EQ(g_clicks, 1);
}

TEST_F(GuiRuntimeTest, UnitsStartWithTheirShownStateAndNoFocus) {
  EXPECT_TRUE(Unit(kEdit)->isVisible());
  EXPECT_FALSE(Unit(kHiddenEdit)->isVisible());
  EXPECT_FALSE(Unit(kHtml)->isVisible());
  EXPECT_EQ(Unit(kSkin), nullptr);  // the skin draws the window; it is no widget of its own
  EXPECT_TRUE(ProgramWindowWidget(kWindow)->Skinned());
  // Loading the window must not give any unit focus.
  EXPECT_EQ(QApplication::focusWidget(), nullptr);
}

TEST_F(GuiRuntimeTest, BadAddressesAreFatalErrors) {
  struct Case {
    const char* what;
    WindowId window;
    UnitId unit;
    int property;
    int element;
    const char* message;
  };
  // Property 8 with element -1 is the good address here; each case spoils one part of it.
  const Case cases[] = {
      {"window not loaded", 0x52010001, kEdit, 8, -1, kWindowNotLoadedMessage},
      {"unknown unit", kWindow, 0x999, 8, -1, kUnitNotFoundMessage},
      {"property other than the text", kWindow, kEdit, 0, -1, kPropertyNotReadableMessage},
      {"element other than -1", kWindow, kEdit, 8, 0, kPropertyNotReadableMessage},
      {"unit without a text", kWindow, kHtml, 8, -1, kPropertyNotReadableMessage},
  };
  for (const Case& c : cases) {
    // Reads and writes must check the address alike and fail with the same message.
    for (const bool write : {false, true}) {
      try {
        if (write) {
          WriteUnitProperty(c.window, c.unit, c.property, c.element, "x");
        } else {
          ReadUnitProperty(c.window, c.unit, c.property, c.element);
        }
        ADD_FAILURE() << c.what << ": no fatal error";
      } catch (const test::FatalError& error) {
        // Platform errors carry code 0, and the message names the failure.
        EXPECT_EQ(error.code, 0) << c.what;
        EXPECT_EQ(error.message, c.message) << c.what;
      }
    }
  }
}

TEST_F(GuiRuntimeTest, AClosedWindowIsGoneAtOnce) {
  // The close button unloads the window before click returns, so any later address to it is fatal.
  ProgramWindowWidget(kWindow)->CloseButton()->click();
  EXPECT_FALSE(IsWindowLoaded(kWindow));
  EXPECT_THROW(ReadUnitProperty(kWindow, kEdit, kTextProperty, -1), test::FatalError);
}

// The loader must refuse an id that is not in the form data.
TEST(GuiRuntimeLoad, UnknownWindowIsFatal) {
  test::StartRuntime(FixtureForms());
  try {
    LoadStartWindow(0x1234);
    ADD_FAILURE() << "loaded an unknown window";
  } catch (const test::FatalError& error) {
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(error.message, kStartWindowLoadFailedMessage);
  }
}

// In a child process: the fatal error box, its text, the exit code and the
// exit routines. The box is read and closed by a timer, as a user would.
int g_exitRoutineRuns = 0;
// Each run prints its number, so death tests can see whether exit routines ran and how many times.
void CountingExitRoutine() {
  ++g_exitRoutineRuns;
  std::fprintf(stderr, "exit routine run %d\n", g_exitRoutineRuns);
}

// Arms a handler for the next modal window: it requires a message box, exiting with 3 otherwise,
// clicks the bound button to show events stay held back while the box is up, prints caption, icon,
// button count and text for the matcher, then presses OK.
void ReadAndCloseFatalErrorBox() {
  test::WhenModalOpens([](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr) {
      std::fprintf(stderr, "the modal window is no message box\n");
      std::_Exit(3);
    }
    // Events reaching a handler now would be a fault: click a bound button while the box is up.
    if (QWidget* button = UnitWidget(kWindow, kButton); button != nullptr) {
      static_cast<QAbstractButton*>(button)->click();
    }
    std::fprintf(stderr, "[caption=%s][icon=%d][buttons=%d][text=%s]\n", box->windowTitle().toUtf8().constData(),
                 static_cast<int>(box->icon()), static_cast<int>(box->buttons().size()),
                 box->text().toUtf8().constData());
    box->button(QMessageBox::Ok)->click();
  });
}

class FatalErrorBox : public ::testing::Test {
 protected:
  // In the threadsafe style each death test reruns the test binary, so the child starts from a
  // fresh process.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(FatalErrorBox, ShowsCodeAndMessageThenEndsWithMinusOneWithoutExitRoutines) {
  // The error is raised from inside the running loop; once the box closes the process must end
  // with 255, so the loop never returns, the code 7 is never reached and no exit routine or click
  // handler runs.
  EXPECT_EXIT(
      {
        test::Application();
        InitializeRuntime(FixtureForms(&CountClick));
        RegisterExitCallback(&CountingExitRoutine);
        LoadStartWindow(kWindow);
        ReadAndCloseFatalErrorBox();
        QTimer::singleShot(0, [] { ReportRuntimeError(kIndexBelowOne, kIndexBelowOneMessage); });
        RunMessageLoop();
        std::fprintf(stderr, "the loop returned\n");
        std::exit(7);
      },
      ::testing::ExitedWithCode(255),
      ::testing::AllOf(
          ::testing::HasSubstr("[caption=错误][icon=3][buttons=1][text=运行时出错!\n\n错误代码：4\n\n错误信息："
                               "数组成员引用下标必须大于等于1\n]"),
          ::testing::Not(::testing::HasSubstr("exit routine")), ::testing::Not(::testing::HasSubstr("clicked"))));
}

TEST_F(FatalErrorBox, PlatformErrorsHaveNoCodeLine) {
  struct Case {
    const char* what;
    std::function<void()> raise;
    const char* text;
  };
  // Both errors come from the platform rather than the program, so the box text has no error code
  // line.
  const Case cases[] = {
      {"unknown window", [] { LoadStartWindow(0x1234); }, "[text=运行时出错!\n\n错误信息：载入启动窗口失败\n]"},
      {"unloaded window", [] { ReadUnitProperty(0x1234, kEdit, kTextProperty, -1); },
       "[text=运行时出错!\n\n错误信息：窗口未载入\n]"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          test::Application();
          InitializeRuntime(FixtureForms());
          RegisterExitCallback(&CountingExitRoutine);
          ReadAndCloseFatalErrorBox();
          QTimer::singleShot(0, c.raise);
          QEventLoop().exec();
        },
        ::testing::ExitedWithCode(255),
        ::testing::AllOf(::testing::HasSubstr(c.text), ::testing::Not(::testing::HasSubstr("exit routine"))))
        << c.what;
  }
}

TEST_F(FatalErrorBox, UnreadableFormDataIsFatal) {
  struct Case {
    const char* what;
    std::function<void(FormData&)> spoil;
  };
  // Each case breaks one rule of the form data, and every one must end in the same fatal box.
  const Case cases[] = {
      {"no window", [](FormData& f) { f.windows.clear(); }},
      {"no units", [](FormData& f) { f.windows[0].units.clear(); }},
      {"entry 0 not the window", [](FormData& f) { std::swap(f.windows[0].units[0], f.windows[0].units[1]); }},
      {"window without size", [](FormData& f) { f.windows[0].units[0].width = 0; }},
      {"two units with one id", [](FormData& f) { f.windows[0].units[2].id = f.windows[0].units[1].id; }},
      {"two windows with one id", [](FormData& f) { f.windows.push_back(f.windows[0]); }},
  };
  for (const Case& c : cases) {
    FormData forms = FixtureForms();
    c.spoil(forms);
    // The box handler is armed before InitializeRuntime because the error is raised during it;
    // "accepted" and exit code 7 would mean the data got through.
    EXPECT_EXIT(
        {
          test::Application();
          ReadAndCloseFatalErrorBox();
          InitializeRuntime(forms);
          std::fprintf(stderr, "accepted\n");
          std::exit(7);
        },
        ::testing::ExitedWithCode(255), ::testing::HasSubstr("错误信息：载入窗口模板数据段出错!"))
        << c.what;
  }
}

// Registering one routine twice still runs it once, and only after the loop has returned with
// event dispatch no longer suspended.
TEST_F(FatalErrorBox, OrderlyEndRunsEachExitRoutineOnceAndEndsWithZero) {
  EXPECT_EXIT(
      {
        test::Application();
        InitializeRuntime(FixtureForms());
        RegisterExitCallback(&CountingExitRoutine);
        RegisterExitCallback(&CountingExitRoutine);
        LoadStartWindow(kWindow);
        QTimer::singleShot(0, [] { ProgramWindowWidget(kWindow)->CloseButton()->click(); });
        RunMessageLoop();
        std::fprintf(stderr, "the loop returned, suspended %d\n", EventDispatchSuspended() ? 1 : 0);
        ExitProgram(0);
      },
      ::testing::ExitedWithCode(0),
      ::testing::AllOf(::testing::HasSubstr("the loop returned, suspended 0\nexit routine run 1\n"),
                       ::testing::Not(::testing::HasSubstr("run 2"))));
}

TEST(GuiRuntimeLoop, ClosingTheLastWindowEndsTheLoopOnlyAfterTheRunningHandler) {
  // The close arrives during a handler's pause: the pause still lasts its
  // full time and the handler runs to its end before the loop returns.
  const FormData forms = FixtureForms(&RunOnClick);
  test::StartRuntime(forms);
  LoadStartWindow(kWindow);
  bool handlerFinished = false;
  bool loadedAfterPause = true;
  std::uint32_t pausedMs = 0;
  // The close is scheduled 10 ms into a 60 ms pause, so it arrives while the handler is still
  // inside DelayWithEvents.
  g_onClick = [&] {
    QTimer::singleShot(10, [] { ProgramWindowWidget(kWindow)->CloseButton()->click(); });
    const std::uint32_t start = TickCount();
    DelayWithEvents(60);
    pausedMs = TickCount() - start;
    loadedAfterPause = IsWindowLoaded(kWindow);
    handlerFinished = true;
  };
  QTimer::singleShot(0, [] { static_cast<QAbstractButton*>(UnitWidget(kWindow, kButton))->click(); });
  // Returns only once the last window is gone and the running handler has finished.
  RunMessageLoop();
  g_onClick = nullptr;
  EXPECT_TRUE(handlerFinished);
  EXPECT_FALSE(loadedAfterPause);
  // Tick counts are unsigned 32-bit values, so the difference stays correct across a wrap.
  EXPECT_GE(pausedMs, 60u);
}

TEST(GuiRuntimeLoop, LoopWithoutAWindowReturnsAtOnce) {
  test::StartRuntime(FixtureForms());
  RunMessageLoop();  // would hang if it waited
  SUCCEED();
}

TEST(DelayWithEvents, LastsTheTimeAndDispatchesEventsMeanwhile) {
  test::StartRuntime(FixtureForms());
  int timerFired = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++timerFired; });
  // A 10 ms timer over a 100 ms pause should fire several times; three leaves room for a slow
  // scheduler.
  timer.start(10);
  const std::uint32_t start = TickCount();
  DelayWithEvents(100);
  const std::uint32_t elapsed = TickCount() - start;
  EXPECT_GE(elapsed, 100u);
  EXPECT_GE(timerFired, 3);
}

TEST(DelayWithEvents, ZeroOrLessReturnsWithoutProcessingEvents) {
  test::StartRuntime(FixtureForms());
  for (const std::int64_t ms : {std::int64_t{0}, std::int64_t{-5}}) {
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    // A pause of zero or less returns before pumping, so the posted timer runs only at the
    // processEvents call below.
    DelayWithEvents(ms);
    EXPECT_FALSE(ran) << ms;
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
  }
}

TEST(DelayWithEvents, KeepsItsLengthWhenTheTickCountWraps) {
  test::StartRuntime(FixtureForms());
  // A tick count 30 ms short of wrapping: a pause of 100 must not end early.
  QElapsedTimer real;
  real.start();
  // The fake tick count moves at real speed from the start point the comment above gives, so it
  // wraps partway through; an end time compared directly against the wrapped count would end the
  // pause early.
  SetTickSource(
      [&real] { return static_cast<std::uint32_t>(0xFFFFFFE2u + static_cast<std::uint32_t>(real.elapsed())); });
  DelayWithEvents(100);
  const qint64 elapsed = real.elapsed();
  SetTickSource({});
  // Measured with the real clock, since the fake tick count is what is under test.
  EXPECT_GE(elapsed, 100);
}

TEST(ProcessEventsPump, RunsPendingEventsWithoutWaiting) {
  test::StartRuntime(FixtureForms());
  bool ran = false;
  QTimer::singleShot(0, [&] { ran = true; });
  // The zero-delay timer is already posted, so one pump runs it without blocking for more.
  ProcessEvents();
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace lantrel
