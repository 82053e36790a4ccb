// The copy, instructions and picture buttons, clicked in the real window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "app/handlers.h"
#include "app/start_window.h"
#include "platform/clipboard.h"
#include "platform/shell.h"
#include "platform/skin_controls.h"
#include "platform/skinned_message_box.h"
#include "platform/utf8_text.h"
#include "test_support/gui.h"
#include "test_support/hex.h"

namespace lantrel {
namespace {

// Each test starts the runtime with the program's form data and loads the start window. Copies and
// opened addresses land in copied_ and opened_ instead of the system, so a test can count and
// compare them. TearDown undoes these replacements and the shortened box tick before it closes the
// windows.
class ButtonHandlersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::StartRuntime(ProgramFormData());
    LoadStartWindow(StartWindow);
    window_ = ProgramWindowWidget(StartWindow);
    // The window must be exposed before it can be activated, and active before tests send keys
    // through its window handle, or those keys reach no focus widget.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
    // Returning true reports every copy as done. Each copied text is appended in order, so one
    // click should add exactly one entry.
    SetClipboardBackend([this](const Text& text) {
      copied_.push_back(text);
      return true;
    });
    SetUrlOpener([this](const Text& address) { opened_.push_back(address); });
  }
  void TearDown() override {
    // An empty backend sends copies to the system clipboard again, which
    // CopyReachesTheSystemClipboard relies on within a test.
    SetClipboardBackend({});
    SetUrlOpener({});
    // Tests that shorten the box's countdown tick set it back here, so the next test starts from
    // the same tick.
    SetMessageBoxTickInterval(0);
    test::CloseWindows(ProgramFormData());
  }

  // QTest clicks the centre of the unit's widget directly. The call returns only after the handler
  // has returned, including any box it opened and waited on.
  void Click(UnitId button) { QTest::mouseClick(UnitWidget(StartWindow, button), Qt::LeftButton); }

  SkinnedWindow* window_ = nullptr;
  std::vector<Text> copied_;
  std::vector<Text> opened_;
};

// The cases run in order on the same edit, so each starts from the text the one before left. The
// second case's text stays in place for the third, which appends a line break expected as "\r\n".
// Texts are compared as hex, so a failure shows the exact bytes.
TEST_F(ButtonHandlersTest, CopyTakesExactlyWhatLinkEditShows) {
  auto* link = static_cast<QPlainTextEdit*>(UnitWidget(StartWindow, LinkEdit));
  struct Case {
    const char* what;
    std::function<void()> edit;
    Text expected;
  };
  const Case cases[] = {
      {"the sample link right after start", [] {}, kSampleLink},
      {"the user's own edit",
       [link] {
         // The click gives the edit the focus, and selectAll makes the typed text replace the
         // sample link rather than append to it.
         QTest::mouseClick(link->viewport(), Qt::LeftButton);
         link->selectAll();
         QTest::keyClicks(link, QStringLiteral(" http://h/a.mp3 "));
         // A key event with Key_unknown and a text delivers a character that no key on the test
         // keyboard stands for.
         QTest::sendKeyEvent(QTest::Click, link, Qt::Key_unknown, QStringLiteral("中"), Qt::NoModifier);
       },
       " http://h/a.mp3 \xD6\xD0"},
      {"a line break typed into it", [link] { QTest::keyClick(link, Qt::Key_Return); }, " http://h/a.mp3 \xD6\xD0\r\n"},
      {"a text the program wrote", [] { WriteUnitProperty(StartWindow, LinkEdit, kTextProperty, -1, "http://x/y"); },
       "http://x/y"},
      {"empty", [] { WriteUnitProperty(StartWindow, LinkEdit, kTextProperty, -1, ""); }, ""},
  };
  for (const Case& c : cases) {
    // Clearing first means the size check counts only this case's copy: an empty text still has to
    // produce exactly one copy.
    copied_.clear();
    c.edit();
    Click(CopyButton);
    ASSERT_EQ(copied_.size(), 1u) << c.what;
    EXPECT_EQ(test::Hex(copied_[0]), test::Hex(c.expected)) << c.what;
  }
}

TEST_F(ButtonHandlersTest, CopyReachesTheSystemClipboard) {
  // With no test backend, the copy reaches the real clipboard. The non-ASCII host name must
  // survive the trip from UTF-8 to Text and back to QString.
  SetClipboardBackend({});
  WriteUnitProperty(StartWindow, LinkEdit, kTextProperty, -1, Utf8ToText("http://h/歌.mp3"));
  Click(CopyButton);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("http://h/歌.mp3"));
  WriteUnitProperty(StartWindow, LinkEdit, kTextProperty, -1, "");
  Click(CopyButton);
  // Copying an empty text must empty the clipboard, not leave the previous link in it.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
}

TEST_F(ButtonHandlersTest, InstructionsBoxCountsDownWhileTheWindowTakesNoClicks) {
  // A 5 ms tick makes the 30-step countdown end in about 150 ms, so the box closes itself and
  // Click returns.
  SetMessageBoxTickInterval(5);
  std::vector<QString> titles;
  struct Seen {
    bool windowEnabled = true;
    QString message;
    QString button;
  } seen;
  // Titles are recorded as they are set; the box is looked at once it is open.
  class Recorder : public QObject {
   public:
    // The filter sits on the application because the box is its own top-level window. Returning
    // false lets every event pass on unchanged.
    explicit Recorder(std::vector<QString>* out) : out_(out) { test::Application().installEventFilter(this); }
    ~Recorder() override { test::Application().removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::WindowTitleChange && o->objectName() == QStringLiteral("lantrelMessageBox")) {
        out_->push_back(static_cast<QWidget*>(o)->windowTitle());
      }
      return false;
    }
    std::vector<QString>* out_;
  } recorder(&titles);
  test::WhenModalOpens([&](QWidget* box) {
    seen.windowEnabled = window_->isEnabled();
    seen.message = QString::fromStdString(TextToUtf8(box->findChild<LabelEx*>(QStringLiteral("message"))->UnitText()));
    seen.button = box->findChild<QAbstractButton*>(QStringLiteral("button1"))->text();
    // Clicks on the start window's buttons do nothing while the box is open.
    for (const UnitId id : {CopyButton, PictureHelpButton, HelpButton}) {
      QTest::mouseClick(UnitWidget(StartWindow, id), Qt::LeftButton);
    }
  });
  Click(HelpButton);  // returns once the box has closed itself

  std::vector<QString> expected;
  // One title per tick, from 30 seconds down to 1. No further title appears after the last tick,
  // since the box closes instead.
  for (int s = 30; s >= 1; --s) {
    expected.push_back(QStringLiteral("Velmor提示：关闭倒计时  (%1秒)").arg(s));
  }
  EXPECT_EQ(titles, expected);
  EXPECT_FALSE(seen.windowEnabled);
  EXPECT_EQ(seen.message, QStringLiteral("打开酷我官方网站(点我传送),在首页搜索栏输入你想要的歌曲\n"
                                         "在下面找一首歌曲复制试听地址，并记录下地址中的数字"));
  EXPECT_EQ(seen.button, QStringLiteral("确定"));
  EXPECT_TRUE(copied_.empty());
  EXPECT_TRUE(opened_.empty());
  // Once the box is gone, the start window must accept input again and no modal widget may remain.
  EXPECT_TRUE(window_->isEnabled());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(ButtonHandlersTest, OkClosesTheInstructionsBoxAtOnce) {
  // The program's own one-second tick: the test ends long before the countdown.
  test::WhenModalOpens([](QWidget* box) { box->findChild<QAbstractButton*>(QStringLiteral("button1"))->click(); });
  // Under the default tick, the first countdown step would come after a second. A click that
  // returns sooner shows that OK closed the box by itself.
  QElapsedTimer timer;
  timer.start();
  Click(HelpButton);
  EXPECT_LT(timer.elapsed(), 1000);
  EXPECT_TRUE(window_->isEnabled());
}

// Ways the instructions box closes; the countdown one runs on a fast tick.
struct BoxClose {
  // Shown in failure messages, joined to the name of the focused box.
  const char* name;
  // 1000 keeps the countdown out of the way of the other closing ways; 1 ends the 30 ticks in
  // about 30 ms.
  int tickMs;
  std::function<void(QWidget* box)> close;
};

// Keys go where the system sends them: to the box's window, which hands them
// to whatever has the focus in it.
void KeyInto(QWidget* window, Qt::Key key) { QTest::keyClick(window->windowHandle(), key); }

std::vector<BoxClose> BoxCloses() {
  // Buttons are found by object name inside the box, so a renamed child would make the click land
  // on a null widget.
  const auto click = [](const char* name) {
    return [name](QWidget* box) {
      QTest::mouseClick(box->findChild<QAbstractButton*>(QString::fromUtf8(name)), Qt::LeftButton);
    };
  };
  return {
      {"Esc", 1000, [](QWidget* box) { KeyInto(box, Qt::Key_Escape); }},
      {"Enter", 1000, [](QWidget* box) { KeyInto(box, Qt::Key_Return); }},
      {"Space", 1000, [](QWidget* box) { KeyInto(box, Qt::Key_Space); }},
      {"确定", 1000, click("button1")},
      {"its close button", 1000, click("closeButton")},
      {"the end of the countdown", 1, [](QWidget*) {}},
  };
}

TEST_F(ButtonHandlersTest, TypingGoesOnInTheBoxThatHadTheFocusHoweverTheInstructionsBoxCloses) {
  const Text number = kSampleSongNumber;
  const Text link = kSampleLink;
  // For each box and each way of closing, both edits are reset to the sample texts. Only the box
  // that had the focus may gain the typed "5".
  for (const UnitId focused : {SongNumberEdit, LinkEdit}) {
    for (const BoxClose& way : BoxCloses()) {
      const std::string what = std::string(focused == SongNumberEdit ? "number box, " : "link box, ") + way.name;
      WriteUnitProperty(StartWindow, SongNumberEdit, kTextProperty, -1, number);
      WriteUnitProperty(StartWindow, LinkEdit, kTextProperty, -1, link);
      auto* edit = static_cast<QPlainTextEdit*>(UnitWidget(StartWindow, focused));
      QTest::mouseClick(edit->viewport(), Qt::LeftButton);
      ASSERT_TRUE(edit->hasFocus()) << what;
      // With the caret at the end, the typed digit is appended, matching number + "5" and link +
      // "5" below.
      edit->moveCursor(QTextCursor::End);

      SetMessageBoxTickInterval(way.tickMs);
      test::WhenModalOpens(way.close);
      Click(HelpButton);  // returns once the box has closed
      ASSERT_EQ(QApplication::activeModalWidget(), nullptr) << what;
      // Nothing here activates the window again: the box hands the activation back.
      ASSERT_TRUE(QTest::qWaitForWindowActive(window_)) << what;
      // The key goes through the window handle, so it lands wherever the window itself put the
      // focus back.
      KeyInto(window_, Qt::Key_5);

      EXPECT_EQ(ReadUnitProperty(StartWindow, SongNumberEdit, kTextProperty, -1),
                focused == SongNumberEdit ? number + "5" : number)
          << what;
      EXPECT_EQ(ReadUnitProperty(StartWindow, LinkEdit, kTextProperty, -1), focused == LinkEdit ? link + "5" : link)
          << what;
    }
  }
}

TEST_F(ButtonHandlersTest, AnOlderFocusNeverTakesTheTypingAfterTheInstructionsBox) {
  // The link box had the focus while the user was in another window once.
  auto* linkEdit = static_cast<QPlainTextEdit*>(UnitWidget(StartWindow, LinkEdit));
  QTest::mouseClick(linkEdit->viewport(), Qt::LeftButton);
  ASSERT_TRUE(linkEdit->hasFocus());
  // Activating a second window and coming back makes the start window restore its remembered focus
  // to the link box. The test then checks that the later focus on the number box wins after the
  // instructions box.
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
  ASSERT_TRUE(linkEdit->hasFocus());

  // Then the number box, the instructions, and typing on.
  auto* numberEdit = static_cast<QPlainTextEdit*>(UnitWidget(StartWindow, SongNumberEdit));
  QTest::mouseClick(numberEdit->viewport(), Qt::LeftButton);
  numberEdit->moveCursor(QTextCursor::End);
  test::WhenModalOpens([](QWidget* box) { KeyInto(box, Qt::Key_Escape); });
  Click(HelpButton);
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
  KeyInto(window_, Qt::Key_5);

  EXPECT_EQ(ReadUnitProperty(StartWindow, SongNumberEdit, kTextProperty, -1), std::string(kSampleSongNumber) + "5");
  EXPECT_EQ(ReadUnitProperty(StartWindow, LinkEdit, kTextProperty, -1), kSampleLink);
}

TEST_F(ButtonHandlersTest, PictureButtonOpensThePictureAddressEachTime) {
  Click(PictureHelpButton);
  // Two clicks must open the address twice: nothing remembers an earlier open.
  Click(PictureHelpButton);
  const Text address = Utf8ToText(PictureHelpAddress);
  EXPECT_EQ(opened_, (std::vector<Text>{address, address}));
  EXPECT_EQ(address.rfind("http://", 0), 0u);
  // The last 28 characters are exactly the length of the expected path literal.
  EXPECT_EQ(address.substr(address.size() - 28), "/516613/a5685364ca9a0b85.png");
}

}  // namespace
}  // namespace lantrel
