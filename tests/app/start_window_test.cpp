// The start window as the program builds it: place, units, texts, colours,
// hidden units, fonts and where typing goes.
#include "app/start_window.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <string>

#include "platform/skin_controls.h"
#include "platform/utf8_text.h"
#include "test_support/gui.h"
#include "test_support/hex.h"

namespace lantrel {
namespace {

std::string Str(const QRect& r) {
  // Prints a rectangle as "x,y wxh" so failures show readable geometry; QRect(48,104,264,24) gives
  // "48,104 264x24".
  return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

QColor UnitColour(QWidget* widget) {
  // Takes the text colour from whichever skin control the widget is; any other widget gives an
  // invalid QColor, which matches no case's colour.
  if (auto* button = dynamic_cast<ButtonEx*>(widget)) return button->TextColour();
  if (auto* label = dynamic_cast<LabelEx*>(widget)) return label->TextColour();
  if (auto* edit = dynamic_cast<EditboxEx*>(widget)) return edit->TextColour();
  return {};
}

class StartWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::StartRuntime(ProgramFormData());
    LoadStartWindow(StartWindow);
    window_ = ProgramWindowWidget(StartWindow);
    ASSERT_NE(window_, nullptr);
    // Geometry and visibility are settled only once the window is mapped.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
  }
  // Closing every window lets each SetUp load a fresh start window.
  void TearDown() override { test::CloseWindows(ProgramFormData()); }

  SkinnedWindow* window_ = nullptr;
};

TEST_F(StartWindowTest, OpensCentredAndSkinned) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // Integer division centres the 322x168 window; on a 1920x1080 screen that gives
  // x=(1920-322)/2=799 and y=(1080-168)/2=456.
  const QRect expected((screen.width() - 322) / 2, (screen.height() - 168) / 2, 322, 168);
  EXPECT_EQ(Str(window_->geometry()), Str(expected));
  EXPECT_NE(window_->pos(), QPoint(50, 50));
  EXPECT_TRUE(window_->Skinned());
  EXPECT_EQ(window_->SkinTitle(), QStringLiteral("Lantrel"));
  EXPECT_EQ(window_->SkinTitleColour(), QColor(255, 0, 0));
  // 200 of 255 as an opacity fraction is about 0.784; the 0.01 tolerance absorbs any rounding by
  // the window system.
  EXPECT_NEAR(window_->windowOpacity(), 200.0 / 255.0, 0.01);
}

TEST_F(StartWindowTest, EveryUnitAtItsPlaceWithItsTextAndColour) {
  struct Case {
    const char* name;
    UnitId id;
    QRect place;
    bool shown;
    const char* text;  // UTF-8; nullptr: no text to compare
    QColor colour;
  };
  const QColor red(255, 0, 0), blue(0, 0, 255), helpBlue(0, 96, 192), black(0, 0, 0);
  // The hidden HostEdit and PathEdit are empty and black, and every unit, hidden or not, must be
  // enabled.
  const Case cases[] = {
      {"PictureHelpButton", PictureHelpButton, {168, 136, 144, 24}, true, "图片说明", helpBlue},
      {"HelpButton", HelpButton, {8, 136, 152, 24}, true, "使用说明", helpBlue},
      {"SiteLabel", SiteLabel, {8, 48, 304, 24}, true, nullptr, red},
      {"TitleLabel", TitleLabel, {8, 32, 304, 24}, true, nullptr, red},
      {"CopyButton", CopyButton, {240, 72, 72, 24}, true, "复制", blue},
      {"Mp3Label", Mp3Label, {8, 104, 42, 24}, true, "MP3：", red},
      {"NumberLabel", NumberLabel, {8, 72, 42, 24}, true, "数字：", red},
      {"FetchButton", FetchButton, {152, 72, 72, 24}, true, "获取", red},
      {"LinkEdit", LinkEdit, {48, 104, 264, 24}, true, kSampleLink, blue},
      {"PathEdit", PathEdit, {248, 8, 56, 24}, false, "", black},
      {"HostEdit", HostEdit, {184, 8, 56, 24}, false, "", black},
      {"SongNumberEdit", SongNumberEdit, {48, 72, 88, 24}, true, "6863658", blue},
  };
  for (const Case& c : cases) {
    QWidget* unit = UnitWidget(StartWindow, c.id);
    ASSERT_NE(unit, nullptr) << c.name;
    EXPECT_EQ(Str(unit->geometry()), Str(c.place)) << c.name;
    EXPECT_EQ(unit->isVisible(), c.shown) << c.name;
    EXPECT_TRUE(unit->isEnabled()) << c.name;
    EXPECT_EQ(UnitColour(unit), c.colour) << c.name;
    if (c.text != nullptr) {
      // The UTF-8 literal is converted to the program's text type, then both are compared in hex,
      // so an encoding mismatch shows as differing bytes.
      EXPECT_EQ(test::Hex(ReadUnitProperty(StartWindow, c.id, kTextProperty, -1)), test::Hex(Utf8ToText(c.text)))
          << c.name;
    }
  }
  // The sample link: a download host of the service and the fixed resource path.
  const std::string link = kSampleLink;
  // rfind from position 0 only tests for the prefix.
  EXPECT_EQ(link.rfind("http://", 0), 0u);
  EXPECT_NE(link.find(".kuwo.cn/resource/n2/5/30/2584548274.mp3"), std::string::npos);
  // The site label: a site name, the full-width colon, an address.
  const std::string site = TextToUtf8(ReadUnitProperty(StartWindow, SiteLabel, kTextProperty, -1));
  // The full-width colon is a multi-byte UTF-8 sequence, searched for after the label's text is
  // converted to UTF-8.
  EXPECT_NE(site.find("："), std::string::npos) << site;
}

TEST_F(StartWindowTest, LabelsCentreAndWrapInTheKitFont) {
  for (const UnitId id : {SiteLabel, TitleLabel, Mp3Label, NumberLabel}) {
    auto* label = dynamic_cast<LabelEx*>(UnitWidget(StartWindow, id));
    ASSERT_NE(label, nullptr);
    // The stored kit value 4 and its Qt translation, Qt::AlignCenter, are both checked.
    EXPECT_EQ(label->Alignment(), 4) << id;
    EXPECT_EQ(KitAlignment(label->Alignment()), int{Qt::AlignCenter}) << id;
    EXPECT_TRUE(label->WordWrap()) << id;
    // Only the requested family and the 12-pixel size are compared; the face actually used may
    // differ.
    EXPECT_EQ(label->font().families().value(0), QStringLiteral("宋体")) << id;
    EXPECT_EQ(label->font().pixelSize(), 12) << id;
    // Whatever face stands in must draw the window's Chinese texts.
    EXPECT_TRUE(QFontMetrics(label->font()).inFontUcs4(U'数')) << QFontInfo(label->font()).family().toStdString();
  }
}

TEST_F(StartWindowTest, ThePointerIsTheDefaultOneOverEveryUnitAndTheTextPointerInEditBoxes) {
  for (const UnitId id : {PictureHelpButton, HelpButton, SiteLabel, TitleLabel, CopyButton, Mp3Label, NumberLabel,
                          FetchButton, LinkEdit, SongNumberEdit}) {
    QWidget* unit = UnitWidget(StartWindow, id);
    ASSERT_NE(unit, nullptr) << id;
    // A QPlainTextEdit draws its text in the viewport, which carries the cursor shape shown over
    // the text.
    if (auto* edit = dynamic_cast<QPlainTextEdit*>(unit)) {
      // Where the text is, as over a native edit box.
      EXPECT_EQ(edit->viewport()->cursor().shape(), Qt::IBeamCursor) << id;
    } else {
      EXPECT_EQ(unit->cursor().shape(), Qt::ArrowCursor) << id;
    }
  }
  // The skin's three title buttons use the default pointer too.
  for (const SkinTitleButton* button : {window_->MinimiseButton(), window_->MaximiseButton(), window_->CloseButton()}) {
    EXPECT_EQ(button->cursor().shape(), Qt::ArrowCursor);
  }
}

TEST_F(StartWindowTest, HiddenUnitsStayHiddenAndUnitsKeepTheirPlaceWhenMaximised) {
  window_->MaximiseButton()->click();
  // HiddenHtmlView's bottom edge lies at 176+16=192, so a maximised height above that shows the
  // resize took effect before the checks.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->isMaximized() && window_->height() > 176 + 16; }));
  for (const UnitId id : {HostEdit, PathEdit, HiddenHtmlView}) {
    QWidget* unit = UnitWidget(StartWindow, id);
    ASSERT_NE(unit, nullptr) << id;
    EXPECT_FALSE(unit->isVisible()) << id;
  }
  EXPECT_EQ(Str(UnitWidget(StartWindow, HiddenHtmlView)->geometry()), Str(QRect(240, 176, 24, 16)));
  // Units keep absolute places and do not follow the window size.
  EXPECT_EQ(Str(UnitWidget(StartWindow, LinkEdit)->geometry()), Str(QRect(48, 104, 264, 24)));
  window_->MaximiseButton()->click();
  // Clicking the same button again restores the window; a width of 322 marks the normal size.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->isMaximized() && window_->width() == 322; }));
  EXPECT_EQ(window_->size(), QSize(322, 168));
}

TEST_F(StartWindowTest, TypingReachesOnlyAClickedShownEditBox) {
  window_->activateWindow();
  // Keys reach only the active window, so the test waits for it to become active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
  // Before any click nothing has the focus.
  QTest::keyClicks(window_, QStringLiteral("99"));
  QTest::keyClick(window_, Qt::Key_Tab);
  QTest::keyClicks(window_, QStringLiteral("77"));
  // With no focused unit, the digits and the Tab change neither shown box.
  EXPECT_EQ(ReadUnitProperty(StartWindow, SongNumberEdit, kTextProperty, -1), "6863658");
  EXPECT_EQ(test::Hex(ReadUnitProperty(StartWindow, LinkEdit, kTextProperty, -1)), test::Hex(kSampleLink));
  // A click where the hidden boxes lie reaches the title bar, not them.
  QTest::mouseClick(window_, Qt::LeftButton, {}, QPoint(200, 20));
  QTest::keyClicks(window_, QStringLiteral("55"));
  EXPECT_EQ(ReadUnitProperty(StartWindow, HostEdit, kTextProperty, -1), "");
  // A click into the song number box, then Enter: the line break reads back as "\r\n".
  auto* number = static_cast<QPlainTextEdit*>(UnitWidget(StartWindow, SongNumberEdit));
  QTest::mouseClick(number->viewport(), Qt::LeftButton);
  // The cursor is moved to the end so "1" is added after "6863658", giving "68636581".
  number->moveCursor(QTextCursor::End);
  QTest::keyClicks(number, QStringLiteral("1"));
  QTest::keyClick(number, Qt::Key_Return);
  EXPECT_EQ(ReadUnitProperty(StartWindow, SongNumberEdit, kTextProperty, -1), "68636581\r\n");
}

}  // namespace
}  // namespace lantrel
