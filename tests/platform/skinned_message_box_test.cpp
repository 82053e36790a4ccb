// The kit's message box: the countdown in its title, closing by itself or by
// a button, and the other windows disabled while it is open.
#include "platform/skinned_message_box.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>
#include <vector>

#include "platform/skin_controls.h"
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

}  // namespace
}  // namespace lantrel
