// The skinned window: title-bar buttons, moving and resizing by mouse (not
// while maximised), the focused unit remembered across activation.
#include "platform/skin_window.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "platform/skin_controls.h"
#include "test_support/gui.h"

namespace lantrel {
namespace {

class SkinWindowTest : public ::testing::Test {
 protected:
  SkinWindowTest() : owned_((test::Application(), std::make_unique<SkinnedWindow>())) {}

  void SetUp() override {
    KitSettings skin;
    skin.text = "Lantrel";
    skin.textColour = 0x000000FF;
    skin.font = KitFont(6);
    skin.windowOpacity = 200;
    window_.ApplySkin(skin);
    window_.setGeometry(kStart);
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }

  // Presses at a point of the window, moves the mouse by delta on the screen
  // (in two steps, while the window follows), releases.
  void Drag(QPoint from, QPoint delta) {
    const QPoint pressed = window_.mapToGlobal(from);
    const auto local = [&](QPoint global) { return global - window_.mapToGlobal(QPoint(0, 0)); };
    QTest::mousePress(&window_, Qt::LeftButton, {}, from);
    QTest::mouseMove(&window_, local(pressed + delta / 2));
    QTest::mouseMove(&window_, local(pressed + delta));
    QTest::mouseRelease(&window_, Qt::LeftButton, {}, local(pressed + delta));
  }

  static std::string Str(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
  }

  static constexpr QRect kStart{200, 150, 322, 168};
  std::unique_ptr<SkinnedWindow> owned_;
  SkinnedWindow& window_ = *owned_;
};

TEST_F(SkinWindowTest, SkinnedLook) {
  EXPECT_EQ(window_.SkinTitle(), QStringLiteral("Lantrel"));
  EXPECT_EQ(window_.SkinTitleColour(), QColor(255, 0, 0));
  EXPECT_NEAR(window_.windowOpacity(), 200.0 / 255.0, 0.01);
  EXPECT_TRUE(window_.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(SkinTitleImage().size(), QSize(64, 64));
  // The three title-bar buttons, left to right, in the title bar's right end.
  const int y = window_.MinimiseButton()->geometry().center().y();
  EXPECT_LT(y, kTitleBarHeight);
  EXPECT_LT(window_.MinimiseButton()->x(), window_.MaximiseButton()->x());
  EXPECT_LT(window_.MaximiseButton()->x(), window_.CloseButton()->x());
  EXPECT_LE(window_.CloseButton()->geometry().right(), window_.width() - 1);
}

// How many pixels of the title bar are of the title's red.
int RedPixels(const QImage& picture, int rows) {
  int count = 0;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const QColor c = picture.pixelColor(x, y);
      count += c.red() > 180 && c.green() < 110 && c.blue() < 110 ? 1 : 0;
    }
  }
  return count;
}

// The title drawn alone on the title bar's colour, in the given style.
int RedPixelsOfTitle(const FontRecord& font) {
  QImage picture(200, kTitleBarHeight, QImage::Format_ARGB32_Premultiplied);
  picture.fill(QColor(0xE4, 0xEF, 0xFB));
  QPainter painter(&picture);
  DrawKitText(painter, picture.rect(), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Lantrel"), Qt::red, font);
  painter.end();
  return RedPixels(picture, kTitleBarHeight);
}

TEST_F(SkinWindowTest, TheTitleIsDrawnInTheRegularKitFont) {
  // Bold strokes cover visibly more pixels: the title as shown must match the
  // regular drawing, not the bold one.
  const FontRecord regular = KitFont(6);
  FontRecord bold = regular;
  bold.bold = true;
  const int shown = RedPixels(window_.grab().toImage(), kTitleBarHeight);
  const int regularPixels = RedPixelsOfTitle(regular);
  const int boldPixels = RedPixelsOfTitle(bold);
  EXPECT_LT(std::abs(shown - regularPixels), std::abs(shown - boldPixels))
      << "shown " << shown << ", regular " << regularPixels << ", bold " << boldPixels;
}

TEST_F(SkinWindowTest, DraggingTheTitleBarMovesAndAnEdgeOrCornerResizes) {
  struct Case {
    const char* what;
    QPoint from;
    QPoint delta;
    QRect expected;
  };
  const QRect s = kStart;
  const Case cases[] = {
      {"title bar moves", {100, 12}, {30, 20}, s.translated(30, 20)},
      {"right edge", {321, 80}, {20, 7}, s.adjusted(0, 0, 20, 0)},
      {"bottom edge", {160, 167}, {9, 15}, s.adjusted(0, 0, 0, 15)},
      {"left edge", {0, 80}, {-10, 3}, s.adjusted(-10, 0, 0, 0)},
      {"top edge, inside the title bar", {160, 1}, {4, -10}, s.adjusted(0, -10, 0, 0)},
      {"bottom-right corner", {321, 167}, {20, 10}, s.adjusted(0, 0, 20, 10)},
      {"top-left corner", {1, 1}, {-5, -6}, s.adjusted(-5, -6, 0, 0)},
      {"not smaller than the least size",
       {321, 80},
       {-400, 0},
       QRect(s.topLeft(), QSize(window_.minimumWidth(), s.height()))},
      {"the body does not move", {160, 100}, {30, 20}, s},
  };
  for (const Case& c : cases) {
    window_.setGeometry(kStart);
    Drag(c.from, c.delta);
    EXPECT_EQ(Str(window_.geometry()), Str(c.expected)) << c.what;
  }
}

TEST_F(SkinWindowTest, MaximiseTogglesAndBlocksMovingAndResizing) {
  window_.MaximiseButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_.isMaximized() && window_.width() > kStart.width(); }));
  EXPECT_EQ(window_.MaximiseButton()->CurrentGlyph(), SkinTitleButton::Glyph::kRestore);
  const QRect maximised = window_.geometry();
  EXPECT_GT(maximised.width(), kStart.width());
  Drag({100, 12}, {30, 20});
  Drag({maximised.width() - 1, 80}, {-50, 0});
  EXPECT_EQ(Str(window_.geometry()), Str(maximised));
  // The close button follows the right edge.
  EXPECT_GT(window_.CloseButton()->x(), kStart.width());

  window_.MaximiseButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window_.isMaximized() && window_.width() == kStart.width(); }));
  EXPECT_EQ(Str(window_.geometry()), Str(kStart));
  EXPECT_EQ(window_.MaximiseButton()->CurrentGlyph(), SkinTitleButton::Glyph::kMaximise);
}

TEST_F(SkinWindowTest, MinimiseAndClose) {
  bool closed = false;
  QObject::connect(&window_, &SkinnedWindow::Closed, [&] { closed = true; });
  window_.MinimiseButton()->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return window_.isMinimized(); }));
  EXPECT_FALSE(closed);
  window_.showNormal();
  window_.CloseButton()->click();
  EXPECT_TRUE(closed);
  EXPECT_FALSE(window_.isVisible());
}

TEST_F(SkinWindowTest, TheUnitThatHadTheFocusLastGetsItBackOnActivation) {
  KitSettings settings;
  auto* first = new EditboxEx(settings, &window_);
  auto* second = new EditboxEx(settings, &window_);
  first->setGeometry(10, 40, 100, 24);
  second->setGeometry(10, 70, 100, 24);
  first->show();
  second->show();
  window_.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
  EXPECT_EQ(QApplication::focusWidget(), nullptr);  // nothing has it before a click

  QWidget other;
  other.setFocusPolicy(Qt::StrongFocus);
  struct Way {
    const char* name;
    std::function<void()> leaveAndComeBack;
  };
  const Way ways[] = {
      {"another window",
       [&] {
         other.show();
         other.activateWindow();
         ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
         other.setFocus();
         EXPECT_FALSE(first->hasFocus() || second->hasFocus());
         window_.activateWindow();
       }},
      {"minimise and restore",
       [&] {
         window_.showMinimized();
         ASSERT_TRUE(QTest::qWaitFor([&] { return window_.isMinimized(); }));
         window_.showNormal();
         window_.activateWindow();
       }},
      {"disabled while another window is active, as by a modal box",
       [&] {
         window_.setEnabled(false);  // takes the focus from the unit at once
         other.show();
         other.activateWindow();
         ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
         window_.activateWindow();
         ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
         EXPECT_FALSE(first->hasFocus() || second->hasFocus());  // not while disabled
         window_.setEnabled(true);
       }},
  };
  // Each way after a click into the second box, then again after a click into
  // the first: the memory follows the last click, whatever it held before.
  for (EditboxEx* clicked : {second, first}) {
    for (const Way& way : ways) {
      QTest::mouseClick(clicked->viewport(), Qt::LeftButton);
      ASSERT_TRUE(clicked->hasFocus()) << way.name;
      way.leaveAndComeBack();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&window_)) << way.name;
      EXPECT_EQ(QApplication::focusWidget(), clicked) << way.name;
    }
  }
}

}  // namespace
}  // namespace lantrel
