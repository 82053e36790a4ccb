// The kit's message box: the countdown in its title, closing by itself or by
// a button, the other windows disabled while it is open and the active one
// active again once it has closed, moving by its title bar.
#include "platform/skinned_message_box.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/skin_controls.h"
#include "platform/skin_window.h"
#include "platform/utf8_text.h"
#include "test_support/gui.h"

namespace lantrel {
namespace {

// Records every title the box is given, from the first one on.
class TitleRecorder : public QObject {
 public:
  TitleRecorder() { test::Application().installEventFilter(this); }
  ~TitleRecorder() override { test::Application().removeEventFilter(this); }
  std::vector<QString> titles;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::WindowTitleChange && watched->objectName() == QStringLiteral("lantrelMessageBox")) {
      titles.push_back(static_cast<QWidget*>(watched)->windowTitle());
    }
    return false;
  }
};

TextArray OkButton() {
  TextArray buttons;
  buttons.Append(Utf8ToText("确定"));
  return buttons;
}

class SkinnedMessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::Application();
    SetMessageBoxTickInterval(5);
  }
  void TearDown() override { SetMessageBoxTickInterval(0); }
};

TEST_F(SkinnedMessageBoxTest, CountsDownInItsTitleAndClosesItself) {
  struct Case {
    std::int64_t countdownMs;
    std::vector<QString> seconds;
  };
  std::vector<QString> thirty;
  for (int s = 30; s >= 1; --s) thirty.push_back(QString::number(s));
  const Case cases[] = {
      {30000, thirty}, {1000, {"1"}}, {2500, {"2.5", "1.5", "0.5"}},  // not whole: with its decimal point
  };
  for (const Case& c : cases) {
    TitleRecorder recorder;
    const int result = SkinnedMessageBox(Utf8ToText("提示：关闭倒计时"), Utf8ToText("text"), OkButton(), c.countdownMs);
    EXPECT_EQ(result, kMessageBoxClosedWithoutButton) << c.countdownMs;
    std::vector<QString> expected;
    for (const QString& s : c.seconds)
      expected.push_back(QStringLiteral("提示：关闭倒计时  (") + s + QStringLiteral("秒)"));
    EXPECT_EQ(recorder.titles, expected) << c.countdownMs;
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
}

TEST_F(SkinnedMessageBoxTest, ButtonClosesAtOnceAndStopsTheCountdown) {
  SetMessageBoxTickInterval(1000);  // the program's tick: the box must not wait for it
  TitleRecorder recorder;
  QString message;
  int buttons = 0;
  test::WhenModalOpens([&](QWidget* box) {
    message = QString::fromStdString(box->findChild<LabelEx*>(QStringLiteral("message"))->UnitText());
    for (const QAbstractButton* button : box->findChildren<QAbstractButton*>()) {
      buttons += button->objectName().startsWith(QStringLiteral("button")) ? 1 : 0;
    }
    box->findChild<QAbstractButton*>(QStringLiteral("button1"))->click();
  });
  QElapsedTimer timer;
  timer.start();
  const int result = SkinnedMessageBox("T", "line one\r\nline two", OkButton(), 30000);
  EXPECT_LT(timer.elapsed(), 1000);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(recorder.titles, std::vector<QString>{QStringLiteral("T  (30秒)")});
  EXPECT_EQ(message, QStringLiteral("line one\nline two"));  // "\r\n" breaks the line
  EXPECT_EQ(buttons, 1);
  // No tick of the stopped timer arrives later.
  QTest::qWait(20);
  EXPECT_EQ(recorder.titles.size(), 1u);
}

TEST_F(SkinnedMessageBoxTest, EnterAndSpacePressItsButtonAndEscClosesIt) {
  SetMessageBoxTickInterval(1000);  // the program's tick: the box closes on the key, before any tick
  struct Case {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int result;
  };
  const Case cases[] = {
      {"Enter", Qt::Key_Return, Qt::NoModifier, 1},
      {"Enter of the keypad", Qt::Key_Enter, Qt::KeypadModifier, 1},
      {"Space", Qt::Key_Space, Qt::NoModifier, 1},
      {"Esc", Qt::Key_Escape, Qt::NoModifier, kMessageBoxClosedWithoutButton},
  };
  for (const Case& c : cases) {
    TitleRecorder recorder;
    bool pressed = false;
    test::WhenModalOpens([&](QWidget* box) {
      QObject::connect(box->findChild<QAbstractButton*>(QStringLiteral("button1")), &QAbstractButton::clicked,
                       [&pressed] { pressed = true; });
      // Where the user's keys go: nothing inside the box takes the focus.
      QWidget* target = box->focusWidget() != nullptr ? box->focusWidget() : box;
      QTest::keyClick(target, c.key, c.modifiers);
    });
    EXPECT_EQ(SkinnedMessageBox("T", "m", OkButton(), 30000), c.result) << c.name;
    EXPECT_EQ(pressed, c.result == 1) << c.name;
    EXPECT_EQ(recorder.titles, std::vector<QString>{QStringLiteral("T  (30秒)")}) << c.name;
  }
}

TEST_F(SkinnedMessageBoxTest, WithoutCountdownTheTitleIsPlainAndTheCloseButtonCloses) {
  TitleRecorder recorder;
  test::WhenModalOpens([](QWidget* box) { box->findChild<QAbstractButton*>(QStringLiteral("closeButton"))->click(); });
  EXPECT_EQ(SkinnedMessageBox("T", "m", OkButton(), 0), kMessageBoxClosedWithoutButton);
  EXPECT_EQ(recorder.titles, std::vector<QString>{QStringLiteral("T")});
}

TEST_F(SkinnedMessageBoxTest, OtherWindowsTakeNoInputWhileItIsOpen) {
  QWidget open;
  QWidget alreadyDisabled;
  open.show();
  alreadyDisabled.setEnabled(false);
  alreadyDisabled.show();
  bool openWasEnabled = true;
  test::WhenModalOpens([&](QWidget* box) {
    openWasEnabled = open.isEnabled();
    box->findChild<QAbstractButton*>(QStringLiteral("button1"))->click();
  });
  SkinnedMessageBox("T", "m", OkButton(), 30000);
  EXPECT_FALSE(openWasEnabled);
  EXPECT_TRUE(open.isEnabled());
  EXPECT_FALSE(alreadyDisabled.isEnabled());  // given back only what the box took
}

TEST_F(SkinnedMessageBoxTest, TheWindowThatWasActiveIsActiveAgainOnceItCloses) {
  // Offscreen, as on an X server without a window manager, nobody else hands
  // the activation back when the box goes.
  using Windows = std::unique_ptr<QWidget>[2];
  using Step = std::function<void(Windows&)>;
  const Step nothing = [](Windows&) {};
  struct Case {
    const char* what;
    int activeBefore;  // 0 or 1: that window; -1: none
    Step beforeOpen;
    Step whileOpen;
    int activeAfter;
  };
  const Case cases[] = {
      {"none was active", -1, nothing, nothing, -1},
      {"the first was active", 0, nothing, nothing, 0},
      {"the second was active", 1, nothing, nothing, 1},
      {"the active one was hidden meanwhile", 0, nothing, [](Windows& w) { w[0]->hide(); }, -1},
      {"the active one was deleted meanwhile", 1, nothing, [](Windows& w) { w[1].reset(); }, -1},
      {"the active one was disabled, and stays so", 0, [](Windows& w) { w[0]->setEnabled(false); }, nothing, -1},
  };
  for (const Case& c : cases) {
    Windows windows = {std::make_unique<QWidget>(), std::make_unique<QWidget>()};
    for (const auto& window : windows) {
      window->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get())) << c.what;
    }
    if (c.activeBefore >= 0) {
      windows[c.activeBefore]->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(windows[c.activeBefore].get())) << c.what;
      c.beforeOpen(windows);
    } else {
      // No window is active once the active one has been hidden.
      QWidget passing;
      passing.show();
      passing.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&passing)) << c.what;
      passing.hide();
      ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeWindow() == nullptr; })) << c.what;
    }

    test::WhenModalOpens([&](QWidget* box) {
      c.whileOpen(windows);
      box->findChild<QAbstractButton*>(QStringLiteral("button1"))->click();
    });
    SkinnedMessageBox("T", "m", OkButton(), 30000);

    QWidget* expected = c.activeAfter >= 0 ? windows[c.activeAfter].get() : nullptr;
    if (expected != nullptr) {
      EXPECT_TRUE(QTest::qWaitForWindowActive(expected)) << c.what;
    }
    QCoreApplication::processEvents();  // and nothing else is activated after it
    EXPECT_EQ(QApplication::activeWindow(), expected) << c.what;
  }
}

// Presses at a point of the box, moves the pointer by delta on the screen (in
// two steps, while the box follows) and releases. The events go to the widget
// under the point, and on to the box where that widget takes none, as the
// pointer's do.
void DragOn(QWidget* box, QPoint from, QPoint delta) {
  QWidget* target = box->childAt(from) != nullptr ? box->childAt(from) : box;
  const QPoint pressed = box->mapToGlobal(from);
  QTest::mousePress(target, Qt::LeftButton, {}, target->mapFromGlobal(pressed));
  QTest::mouseMove(target, target->mapFromGlobal(pressed + delta / 2));
  QTest::mouseMove(target, target->mapFromGlobal(pressed + delta));
  QTest::mouseRelease(target, Qt::LeftButton, {}, target->mapFromGlobal(pressed + delta));
}

TEST_F(SkinnedMessageBoxTest, DraggingItsTitleBarMovesItAndNothingElseInItDoes) {
  SetMessageBoxTickInterval(1000);  // open until its button is clicked
  const QPoint delta(37, -23);
  test::WhenModalOpens([&](QWidget* box) {
    const QRect close = box->findChild<QAbstractButton*>(QStringLiteral("closeButton"))->geometry();
    const QRect message = box->findChild<LabelEx*>(QStringLiteral("message"))->geometry();
    const QRect button = box->findChild<QAbstractButton*>(QStringLiteral("button1"))->geometry();
    const int middle = box->width() / 2;
    const struct {
      const char* what;
      QPoint from;
      bool moves;
    } cases[] = {
        {"the title bar by its image", {12, 12}, true},
        {"the title bar's top row", {middle, 0}, true},
        {"the title bar's last row", {middle, kTitleBarHeight - 1}, true},
        {"the title bar beside the close button", {close.left() - 3, close.center().y()}, true},
        {"the first row below the title bar", {middle, kTitleBarHeight}, false},
        {"the message", message.center(), false},
        {"beside the button", {button.left() - 5, button.center().y()}, false},
        {"the close button", close.center(), false},
        {"the button", button.center(), false},
    };
    const auto str = [](QPoint p) { return std::to_string(p.x()) + "," + std::to_string(p.y()); };
    const QPoint start = box->pos();
    for (const auto& c : cases) {
      box->move(start);
      DragOn(box, c.from, delta);
      EXPECT_EQ(str(box->pos() - start), str(c.moves ? delta : QPoint())) << c.what;
      EXPECT_TRUE(box->isVisible()) << c.what;  // a press dragged off a button does not press it
    }
    QTest::mouseClick(box->findChild<QAbstractButton*>(QStringLiteral("button1")), Qt::LeftButton);
  });
  EXPECT_EQ(SkinnedMessageBox("T", "m", OkButton(), 30000), 1);
}

}  // namespace
}  // namespace lantrel
