// The kit's edit box as the user sees it: a written text from its first line,
// the caret's line in view while typing, no sideways scroll, Tab moving the
// focus, chords with Alt typing nothing. What the box displays is read off the
// box itself: the line at the middle of its view, where the scroll stands, and
// its pixels beside a fresh box with the same text.
#include "platform/skin_controls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QWheelEvent>
#include <QWindow>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt_text.h"
#include "test_support/edit_view.h"
#include "test_support/gui.h"

namespace lantrel {
namespace {

using test::LineOfPosition;
using test::SamePicture;
using test::ShownLine;
using test::ViewShowsInk;

KitSettings EditSettings(const Text& text) {
  KitSettings settings;
  settings.text = text;
  settings.textColour = 0x00FF0000;  // blue, as the program's shown boxes
  settings.font = KitFont(3);
  settings.multiLine = true;
  settings.wordWrap = true;
  return settings;
}

// A shown top-level widget that holds boxes of the program's sizes.
class Holder {
 public:
  Holder() : window_((test::Application(), std::make_unique<QWidget>())) {
    window_->resize(322, 168);
    window_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }
  EditboxEx* Add(const Text& text, int width, int top = 72) {
    auto* edit = new EditboxEx(EditSettings(text), window_.get());
    edit->setGeometry(48, top, width, 24);
    edit->show();
    QApplication::processEvents();
    return edit;
  }
  // Activates the window and clicks into the box, as a user starts typing there.
  [[nodiscard]] bool Focus(EditboxEx* edit) {
    window_->activateWindow();
    if (!QTest::qWaitForWindowActive(window_.get())) return false;
    QTest::mouseClick(edit->viewport(), Qt::LeftButton);
    return edit->hasFocus();
  }

 private:
  std::unique_ptr<QWidget> window_;
};

// A key with its modifiers, as a row of a table of keys.
struct KeyPress {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
};

// Turns the mouse wheel over the box: a negative count of notches scrolls down.
void WheelBy(EditboxEx* edit, int notches) {
  const QPointF at(10, 8);
  QWheelEvent wheel(at, edit->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(edit->viewport(), &wheel);
  QApplication::processEvents();
}

// The mouse as the system delivers it: to the window, which hands it to the
// widget under the pointer (or to the one that holds the mouse while a button
// is down). Points are pixels of the box, in its own coordinates; they may lie
// outside it.
class Mouse {
 public:
  explicit Mouse(EditboxEx* edit) : edit_(edit), window_(edit->window()->windowHandle()) {}
  void Click(int x, int y, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::mouseClick(window_, Qt::LeftButton, modifiers, At(x, y));
  }
  void DoubleClick(int x, int y) { QTest::mouseDClick(window_, Qt::LeftButton, Qt::NoModifier, At(x, y)); }
  void Press(int x, int y) { QTest::mousePress(window_, Qt::LeftButton, Qt::NoModifier, At(x, y)); }
  void MoveTo(int x, int y) { QTest::mouseMove(window_, At(x, y)); }
  void Release(int x, int y) { QTest::mouseRelease(window_, Qt::LeftButton, Qt::NoModifier, At(x, y)); }

 private:
  [[nodiscard]] QPoint At(int x, int y) const { return edit_->mapTo(edit_->window(), QPoint(x, y)); }
  EditboxEx* edit_;
  QWindow* window_;
};

// The pixels of the box's view painted in the selection's colour.
int HighlightedPixels(EditboxEx* edit) {
  const QImage view = edit->viewport()->grab().toImage();
  const QRgb highlight = edit->palette().color(QPalette::Highlight).rgb();
  int count = 0;
  for (int y = 0; y < view.height(); ++y) {
    for (int x = 0; x < view.width(); ++x) count += view.pixel(x, y) == highlight ? 1 : 0;
  }
  return count;
}

TEST(EditboxExTest, AWrittenTextShowsFromItsFirstLineWhereverTheViewStood) {
  // The sequence of links that a user meets in the link box, and a number
  // with a line break in the number box. Before each write the caret stands
  // at the old text's end, as after typing there.
  const std::string realLength = "http://other.web.ra01.sycdn.kuwo.cn/resource/n2/5/30/228908.mp3";
  const std::string longer = "http://sycdn-other.kuwo.cn/6a1f3c5e9b2d7f04a8c1e6b3d9f2a7c5/resource/n2/5/30/228908.mp3";
  struct Case {
    int width;
    std::string text;
  };
  const Case cases[] = {
      {264, "http://other.web.ra01.sycdn.kuwo.cn/resource/n2/5/30/2584548274.mp3"},
      {264, realLength},
      {264, longer},
      {264, "http:///resource/"},
      {264, "http://a/resource/b"},
      {264, realLength},
      {88, "6863658"},
      {88, "68636580000000000000000000000000"},
      {88, "6863658\r\n"},
      {88, "1"},
  };
  Holder holder;
  EditboxEx* boxes[] = {holder.Add("", 264, 104), holder.Add("", 88, 72)};
  for (const Case& c : cases) {
    EditboxEx* edit = c.width == 264 ? boxes[0] : boxes[1];
    edit->moveCursor(QTextCursor::End);
    edit->SetUnitText(c.text);
    QApplication::processEvents();

    EXPECT_EQ(edit->UnitText(), c.text);
    EXPECT_EQ(edit->textCursor().position(), 0) << c.text;
    EXPECT_EQ(edit->verticalScrollBar()->value(), 0) << c.text;
    EXPECT_EQ(ShownLine(edit), 0) << c.text;
    EXPECT_TRUE(ViewShowsInk(edit)) << c.text;
    // Pixel for pixel what a box that was given the text at its start shows.
    Holder freshHolder;
    EditboxEx* fresh = freshHolder.Add(c.text, c.width);
    EXPECT_TRUE(SamePicture(edit->grab().toImage(), fresh->grab().toImage())) << c.text;
  }
}

TEST(EditboxExTest, TheCaretLineStaysInViewWhileTheUserTypesMovesSelectsOrPastes) {
  Holder holder;
  EditboxEx* edit = holder.Add("6863658", 88);
  ASSERT_TRUE(holder.Focus(edit));
  const auto expectCaretLineShown = [&](const std::string& step) {
    QApplication::processEvents();
    const int caretLine = LineOfPosition(edit, edit->textCursor().position());
    EXPECT_EQ(ShownLine(edit), caretLine) << step;
    EXPECT_TRUE(edit->viewport()->rect().contains(edit->cursorRect())) << step;
    EXPECT_TRUE(ViewShowsInk(edit)) << step;
  };

  edit->moveCursor(QTextCursor::End);
  for (int i = 0; i < 40; ++i) {
    QTest::keyClick(edit, Qt::Key_9);
    expectCaretLineShown("typed digit " + std::to_string(i + 1));
  }
  ASSERT_GT(LineOfPosition(edit, edit->textCursor().position()), 2);  // the number wraps over several lines

  const KeyPress moves[] = {
      {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier},
      {"Down", Qt::Key_Down, Qt::NoModifier},
      {"Ctrl+End", Qt::Key_End, Qt::ControlModifier},
      {"Up", Qt::Key_Up, Qt::NoModifier},
      {"Up", Qt::Key_Up, Qt::NoModifier},
      {"Ctrl+A", Qt::Key_A, Qt::ControlModifier},
      {"Left", Qt::Key_Left, Qt::NoModifier},
      {"Shift+Up", Qt::Key_Up, Qt::ShiftModifier},
      {"Enter", Qt::Key_Return, Qt::NoModifier},
      {"Backspace", Qt::Key_Backspace, Qt::NoModifier},
  };
  for (const KeyPress& move : moves) {
    QTest::keyClick(edit, move.key, move.modifiers);
    expectCaretLineShown(move.name);
  }

  // A long paste over everything ends with the caret, and the view, at its end.
  QApplication::clipboard()->setText(QStringLiteral("http://other.web.ra01.sycdn.kuwo.cn/resource/n2/5/30/228908.mp3"));
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(edit->UnitText(), "http://other.web.ra01.sycdn.kuwo.cn/resource/n2/5/30/228908.mp3");
  expectCaretLineShown("paste");
}

TEST(EditboxExTest, APasteOf400000CharactersKeepsEveryOneAndEndsInView) {
  // Digits without any place to break a line, words with blanks, letters
  // bound by no-break spaces, and characters outside the BMP.
  const struct {
    const char* name;
    QString pasted;
  } cases[] = {
      {"digits", QString(400'000, u'7')},
      {"words", QStringLiteral("12345678 ").repeated(400'000 / 9)},
      {"no-break spaces", QStringLiteral(u"a\u00A0").repeated(200'000)},
      {"outside the BMP", QStringLiteral(u"\U0001D400").repeated(200'000)},
  };
  for (const auto& c : cases) {
    Holder holder;
    EditboxEx* edit = holder.Add("6863658", 88);
    ASSERT_TRUE(holder.Focus(edit));
    edit->moveCursor(QTextCursor::End);
    QApplication::clipboard()->setText(c.pasted);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QApplication::processEvents();

    // The box reads back as code page 936 what that code page holds.
    const Text pastedText = QStringToText(c.pasted);
    if (TextToQString(pastedText) == c.pasted) {
      EXPECT_TRUE(edit->UnitText() == "6863658" + pastedText) << c.name;
    }
    EXPECT_EQ(ShownLine(edit), LineOfPosition(edit, edit->textCursor().position())) << c.name;
    EXPECT_TRUE(ViewShowsInk(edit)) << c.name;
    // Select all and copy give all of it back, character for character.
    QApplication::clipboard()->clear();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QApplication::clipboard()->text() == "6863658" + c.pasted) << c.name;
  }
}

TEST(EditboxExTest, TheWheelShowsEveryLineAndNeverAnEmptyBand) {
  Holder holder;
  EditboxEx* edit = holder.Add("http://other.web.ra01.sycdn.kuwo.cn/resource/n2/5/30/2584548274.mp3", 264);
  const int lastLine = LineOfPosition(edit, static_cast<int>(edit->toPlainText().size()));
  ASSERT_GE(lastLine, 1);
  struct Turn {
    int notches;
    int shownLine;
  };
  const Turn turns[] = {{-10, lastLine}, {10, 0}, {-10, lastLine}};
  for (const Turn& turn : turns) {
    WheelBy(edit, turn.notches);
    EXPECT_EQ(ShownLine(edit), turn.shownLine) << turn.notches;
    EXPECT_TRUE(ViewShowsInk(edit)) << turn.notches;
  }
}

TEST(EditboxExTest, SelectAllThenTypingShowsWhatWasTyped) {
  Holder holder;
  EditboxEx* edit = holder.Add("http://other.web.ra01.sycdn.kuwo.cn/resource/n2/5/30/2584548274.mp3", 264);
  ASSERT_TRUE(holder.Focus(edit));
  WheelBy(edit, -10);  // the view at the link's last line
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(edit, QStringLiteral("12"));
  QApplication::processEvents();
  EXPECT_EQ(edit->UnitText(), "12");
  EXPECT_EQ(ShownLine(edit), 0);
  EXPECT_TRUE(ViewShowsInk(edit));
}

TEST(EditboxExTest, TabMovesTheFocusToTheNextShownBoxAndNeverGoesIntoTheText) {
  Holder holder;
  EditboxEx* first = holder.Add("first", 88, 40);
  EditboxEx* hidden = holder.Add("hidden", 88, 70);
  EditboxEx* second = holder.Add("second", 88, 100);
  hidden->hide();
  ASSERT_TRUE(holder.Focus(first));

  struct Step {
    const char* name;
    Qt::KeyboardModifiers modifiers;
    EditboxEx* focused;
  };
  const Step steps[] = {
      {"Tab", Qt::NoModifier, second},
      {"Tab past the last box", Qt::NoModifier, first},
      {"Shift+Tab", Qt::ShiftModifier, second},
      {"Shift+Tab again", Qt::ShiftModifier, first},
  };
  for (const Step& step : steps) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, step.modifiers);
    EXPECT_EQ(QApplication::focusWidget(), step.focused) << step.name;
  }
  EXPECT_EQ(first->UnitText(), "first");
  EXPECT_EQ(hidden->UnitText(), "hidden");
  EXPECT_EQ(second->UnitText(), "second");

  // A box alone keeps the focus and its text.
  Holder alone;
  EditboxEx* only = alone.Add("only", 88);
  ASSERT_TRUE(alone.Focus(only));
  QTest::keyClick(only, Qt::Key_Tab);
  EXPECT_TRUE(only->hasFocus());
  EXPECT_EQ(only->UnitText(), "only");
}

TEST(EditboxExTest, BlanksPastTheRightEdgeNeverScrollTheBoxSideways) {
  // Twelve digits fill a line of the number box; a blank after them hangs
  // past its right edge, and the caret with it.
  const QString typings[] = {
      QStringLiteral("123456789012 "), QStringLiteral("123456789012        "),
      QStringLiteral("123456789012 345"),  // the caret goes on in the next line
  };
  for (const QString& typed : typings) {
    const std::string name = typed.toStdString();
    Holder holder;
    EditboxEx* edit = holder.Add("", 88);
    EditboxEx* elsewhere = holder.Add("", 88, 130);
    ASSERT_TRUE(holder.Focus(edit)) << name;
    QTest::keyClicks(edit, typed);
    // The caret at the end of what was typed, then the focus elsewhere, so that no caret is drawn.
    QTest::mouseClick(elsewhere->viewport(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(edit->horizontalScrollBar()->value(), 0) << name;

    // The same picture as a box given the text, which shows it from the start
    // of its lines, scrolled down as far as the typed one.
    Holder freshHolder;
    EditboxEx* fresh = freshHolder.Add(QStringToText(typed), 88);
    fresh->verticalScrollBar()->setValue(edit->verticalScrollBar()->value());
    QApplication::processEvents();
    EXPECT_TRUE(SamePicture(edit->viewport()->grab().toImage(), fresh->viewport()->grab().toImage())) << name;
  }
}

// The columns of the box's view that show the caret: a vertical run of
// black pixels as tall as a line (the caret inverts the white box beneath it;
// glyphs are in the text colour and shorter). In the box's coordinates.
QList<int> CaretColumns(EditboxEx* edit) {
  const QImage box = edit->grab().toImage();
  const QRect view = edit->viewport()->geometry();
  QList<int> columns;
  for (int x = view.left(); x <= view.right(); ++x) {
    int run = 0;
    int longest = 0;
    for (int y = view.top(); y <= view.bottom(); ++y) {
      const QColor c = box.pixelColor(x, y);
      run = c.red() < 100 && c.green() < 100 && c.blue() < 100 ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    if (longest >= 12) columns << x;
  }
  return columns;
}

// A style hint set to a value while it lives; the other tests find it as it was.
class StyleHintWhileAlive {
 public:
  StyleHintWhileAlive(int (QStyleHints::*get)() const, void (QStyleHints::*set)(int), int value)
      : set_(set), old_((QGuiApplication::styleHints()->*get)()) {
    (QGuiApplication::styleHints()->*set_)(value);
  }
  ~StyleHintWhileAlive() { (QGuiApplication::styleHints()->*set_)(old_); }
  StyleHintWhileAlive(const StyleHintWhileAlive&) = delete;
  StyleHintWhileAlive& operator=(const StyleHintWhileAlive&) = delete;

 private:
  void (QStyleHints::*set_)(int);
  int old_;
};

// A caret that does not blink, so that every picture shows it.
StyleHintWhileAlive SteadyCaret() {
  return {&QStyleHints::cursorFlashTime, &QStyleHints::setCursorFlashTime, 0};
}

TEST(EditboxExTest, TheCaretAfterBlanksPastTheRightEdgeStandsAtTheEdge) {
  const StyleHintWhileAlive steadyCaret = SteadyCaret();
  Holder holder;
  EditboxEx* edit = holder.Add("", 88);
  ASSERT_TRUE(holder.Focus(edit));
  const QRect view = edit->viewport()->geometry();
  enum class Where { kRightEdge, kLineStart, kAfterOneDigit };
  const struct {
    const char* name;
    QString typed;
    Qt::Key key;
    Where caret;
  } steps[] = {
      // Five digits and 30 blanks: the blanks hang past the edge of the line.
      {"blanks typed after the digits", QStringLiteral("12345") + QString(30, u' '), Qt::Key_unknown, Where::kRightEdge},
      {"one blank to the left", QString(), Qt::Key_Left, Where::kRightEdge},
      {"Home", QString(), Qt::Key_Home, Where::kLineStart},
      {"End", QString(), Qt::Key_End, Where::kRightEdge},
      {"a digit, which goes on in the next line", QStringLiteral("6"), Qt::Key_unknown, Where::kAfterOneDigit},
  };
  for (const auto& step : steps) {
    if (!step.typed.isEmpty()) QTest::keyClicks(edit, step.typed);
    if (step.key != Qt::Key_unknown) QTest::keyClick(edit, step.key);
    QApplication::processEvents();
    const QList<int> columns = CaretColumns(edit);
    ASSERT_EQ(columns.size(), 1) << step.name;
    switch (step.caret) {
      case Where::kRightEdge:
        EXPECT_EQ(columns[0], view.right()) << step.name;
        break;
      case Where::kLineStart:
        EXPECT_LE(columns[0], view.left() + 1) << step.name;
        break;
      case Where::kAfterOneDigit:
        EXPECT_GT(columns[0], view.left() + 1) << step.name;
        EXPECT_LT(columns[0], view.left() + 12) << step.name;
        break;
    }
    EXPECT_EQ(edit->horizontalScrollBar()->value(), 0) << step.name;
  }
  EXPECT_EQ(edit->UnitText(), "12345" + std::string(30, ' ') + "6");
}

TEST(EditboxExTest, AOneLineBoxShowsItsLineWholeAndNothingOfTheLinesAboveAndBelow) {
  // The view of the link box beside the line it shows drawn alone, with room
  // above and below the view: the two must be the same picture, and the line
  // alone must leave that room blank (the view cuts nothing of it).
  const struct {
    const char* name;
    QString text;
    bool caretAtEnd;  // else at the start
  } cases[] = {
      {"marks above capitals on the first line", QStringLiteral(u"Über ÄÖÉ"), false},
      {"marks of the line below", QStringLiteral(u"UUUUUU\nÜÜÜÜÜÜ"), false},
      {"the lower line, beneath descenders", QStringLiteral(u"gjpqy gjpqy\nÄÖÜ ÄÖÜ"), true},
      {"a wrapped line between two others",
       QStringLiteral(u"gjpqy ").repeated(12) + QStringLiteral(u"ÄÖÜ ÉÅ ").repeated(12) + QStringLiteral(u"Ü"), true},
  };
  for (const auto& c : cases) {
    Holder holder;
    EditboxEx* edit = holder.Add("", 264, 104);
    edit->setPlainText(c.text);
    edit->moveCursor(c.caretAtEnd ? QTextCursor::End : QTextCursor::Start);
    QApplication::processEvents();
    const QImage view = edit->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);

    // The line in view, drawn alone where the box draws it.
    QTextCursor start = edit->textCursor();
    start.movePosition(QTextCursor::StartOfLine);
    const QTextBlock block = start.block();
    const QTextLine line = block.layout()->lineForTextPosition(start.position() - block.position());
    ASSERT_EQ(ShownLine(edit), LineOfPosition(edit, start.position())) << c.name;
    constexpr int kRoom = 20;
    QImage alone(view.width(), view.height() + 2 * kRoom, QImage::Format_ARGB32_Premultiplied);
    const QColor background = edit->viewport()->palette().color(QPalette::Window);
    alone.fill(background);
    {
      QPainter painter(&alone);
      painter.setPen(edit->palette().text().color());
      line.draw(&painter, QPointF(0, edit->cursorRect(start).top() + kRoom - line.y()));
    }
    EXPECT_TRUE(SamePicture(view, alone.copy(0, kRoom, view.width(), view.height()))) << c.name;
    QImage room(view.width(), kRoom, alone.format());
    room.fill(background);
    EXPECT_TRUE(SamePicture(alone.copy(0, 0, view.width(), kRoom), room)) << c.name << ": cut at the top";
    EXPECT_TRUE(SamePicture(alone.copy(0, kRoom + view.height(), view.width(), kRoom), room))
        << c.name << ": cut at the bottom";
  }
}

TEST(EditboxExTest, AChordWithAltTypesNothingAndTabStillMovesTheFocus) {
  Holder holder;
  EditboxEx* edit = holder.Add("6863658", 88);
  EditboxEx* next = holder.Add("", 88, 130);
  ASSERT_TRUE(holder.Focus(edit));
  edit->moveCursor(QTextCursor::End);
  // Keys as the system delivers them: to the window, which hands them on.
  QWindow* window = edit->window()->windowHandle();
  const KeyPress chords[] = {
      {"Alt+Tab", Qt::Key_Tab, Qt::AltModifier},
      {"Ctrl+Alt+Tab", Qt::Key_Tab, Qt::ControlModifier | Qt::AltModifier},
      {"Alt+Shift+Tab", Qt::Key_Backtab, Qt::AltModifier | Qt::ShiftModifier},
      {"Alt+Enter", Qt::Key_Return, Qt::AltModifier},
      {"Alt+A", Qt::Key_A, Qt::AltModifier},
      {"Alt+5", Qt::Key_5, Qt::AltModifier},
  };
  for (const KeyPress& chord : chords) {
    QTest::keyClick(window, chord.key, chord.modifiers);
    EXPECT_EQ(edit->UnitText(), "6863658") << chord.name;
    EXPECT_TRUE(edit->hasFocus()) << chord.name;
  }
  QTest::keyClick(window, Qt::Key_5);
  EXPECT_EQ(edit->UnitText(), "68636585");
  QTest::keyClick(window, Qt::Key_Tab);
  EXPECT_TRUE(next->hasFocus());
  EXPECT_EQ(edit->UnitText(), "68636585");
}

TEST(EditboxExTest, EveryRowInsideAOneLineBoxAnswersTheMouseOnTheLineItShows) {
  // Double clicks of 60 ms while the test runs, so that a short wait keeps a
  // click from counting as the third of the double click before it.
  const StyleHintWhileAlive shortDoubleClick(&QStyleHints::mouseDoubleClickInterval,
                                             &QStyleHints::setMouseDoubleClickInterval, 60);
  const StyleHintWhileAlive steadyCaret = SteadyCaret();
  const KeyPress toThirdLine[] = {{"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier},
                                  {"Down", Qt::Key_Down, Qt::NoModifier},
                                  {"Down", Qt::Key_Down, Qt::NoModifier},
                                  {"End", Qt::Key_End, Qt::NoModifier}};
  const struct {
    const char* name;
    int width;
    Text text;
    std::vector<KeyPress> keys;  // that bring the box to the line it shows
    int x;                       // where the pointer stands, from the box's left edge
    QString word;                // the word there
  } boxes[] = {
      {"the link box on the third of four lines", 264,
       "line one alpha\r\nline two beta\r\nline three gamma\r\nline four delta",
       {std::begin(toThirdLine), std::end(toThirdLine)}, 52, QStringLiteral("three")},
      {"the number box", 88, "1234567890", {}, 30, QStringLiteral("1234567890")},
  };
  enum class Act { kClick, kShiftClick, kDoubleClick };
  const struct {
    const char* name;
    Act act;
  } acts[] = {{"click", Act::kClick}, {"Shift+click", Act::kShiftClick}, {"double click", Act::kDoubleClick}};
  for (const auto& box : boxes) {
    Holder holder;
    EditboxEx* edit = holder.Add(box.text, box.width);
    ASSERT_TRUE(holder.Focus(edit)) << box.name;
    for (const KeyPress& key : box.keys) QTest::keyClick(edit, key.key, key.modifiers);
    const int shown = ShownLine(edit);
    const int scroll = edit->verticalScrollBar()->value();
    QTextCursor lineStart = edit->textCursor();
    lineStart.movePosition(QTextCursor::StartOfLine);

    // A click halfway down the box puts the caret into the word under the pointer.
    Mouse mouse(edit);
    mouse.Click(box.x, edit->height() / 2);
    const int clicked = edit->textCursor().position();
    QTextCursor word = edit->textCursor();
    word.select(QTextCursor::WordUnderCursor);
    ASSERT_EQ(word.selectedText().toStdString(), box.word.toStdString()) << box.name;
    ASSERT_EQ(LineOfPosition(edit, clicked), shown) << box.name;
    QTextCursor span = lineStart;
    span.setPosition(clicked, QTextCursor::KeepAnchor);
    const QString lineStartToClicked = span.selectedText();

    // The act on a row, from the caret at the shown line's start; what the view shows after it.
    const auto perform = [&](Act act, int row) {
      edit->setTextCursor(lineStart);
      switch (act) {
        case Act::kClick:
          mouse.Click(box.x, row);
          break;
        case Act::kShiftClick:
          mouse.Click(box.x, row, Qt::ShiftModifier);
          break;
        case Act::kDoubleClick:
          mouse.DoubleClick(box.x, row);
          break;
      }
      QApplication::processEvents();
      QImage view = edit->viewport()->grab().toImage();
      if (act == Act::kDoubleClick) {
        // Past the time for a third click; qWait may end in a sleep, so the
        // widget's timer for it is handled once more after the wait.
        QTest::qWait(80);
        QApplication::processEvents();
      }
      return view;
    };
    QImage shownAfterMiddleRow[std::size(acts)];
    for (std::size_t i = 0; i < std::size(acts); ++i) shownAfterMiddleRow[i] = perform(acts[i].act, edit->height() / 2);

    // Every row inside the border, the padding above and below the line included.
    for (int row = 1; row < edit->height() - 1; ++row) {
      for (std::size_t i = 0; i < std::size(acts); ++i) {
        const std::string where = std::string(box.name) + ", " + acts[i].name + " on row " + std::to_string(row);
        const QImage view = perform(acts[i].act, row);
        switch (acts[i].act) {
          case Act::kClick:
            EXPECT_EQ(edit->textCursor().position(), clicked) << where;
            EXPECT_FALSE(edit->textCursor().hasSelection()) << where;
            break;
          case Act::kShiftClick:
            EXPECT_EQ(edit->textCursor().selectedText().toStdString(), lineStartToClicked.toStdString()) << where;
            break;
          case Act::kDoubleClick:
            EXPECT_EQ(edit->textCursor().selectedText().toStdString(), box.word.toStdString()) << where;
            break;
        }
        EXPECT_EQ(ShownLine(edit), shown) << where;
        EXPECT_EQ(edit->verticalScrollBar()->value(), scroll) << where;
        // The box shows the same line, caret and highlight as after the act halfway down it.
        EXPECT_TRUE(SamePicture(view, shownAfterMiddleRow[i])) << where;
      }
    }
  }
}

TEST(EditboxExTest, ADragPastTheTopOrBottomEdgeScrollsLineByLineShowingTheMovingEndHighlighted) {
  QString lines;
  for (int i = 1; i <= 30; ++i) {
    lines += QStringLiteral("line %1 alpha beta gamma delta").arg(i, 2, 10, QChar(u'0'));
    if (i < 30) lines += QStringLiteral("\r\n");
  }
  constexpr int kSteps = 4;  // lines the drag scrolls before it ends
  const struct {
    const char* name;
    KeyPress start;
    int pastEdge;     // the pointer's row, outside the box
    bool backInside;  // the pointer comes back into the top padding before the release
  } drags[] = {
      {"up past the top edge, released there", {"Ctrl+End", Qt::Key_End, Qt::ControlModifier}, -5, false},
      {"up past the top edge, back inside", {"Ctrl+End", Qt::Key_End, Qt::ControlModifier}, -5, true},
      {"down past the bottom edge, released there", {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier}, 28, false},
      {"down past the bottom edge, back inside", {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier}, 28, true},
  };
  for (const auto& drag : drags) {
    Holder holder;
    EditboxEx* edit = holder.Add(QStringToText(lines), 264, 104);
    ASSERT_TRUE(holder.Focus(edit)) << drag.name;
    QTest::keyClick(edit, drag.start.key, drag.start.modifiers);
    const int startLine = ShownLine(edit);
    const int direction = drag.pastEdge < 0 ? -1 : 1;
    // The line of the selection's moving end is the one shown, and once the
    // selection reaches past that line, the line shows it highlighted.
    const auto movingEndShown = [&](const std::string& when) {
      EXPECT_EQ(LineOfPosition(edit, edit->textCursor().position()), ShownLine(edit)) << drag.name << when;
      if (ShownLine(edit) != startLine) {
        EXPECT_GT(HighlightedPixels(edit), 20) << drag.name << when;
      }
    };

    Mouse mouse(edit);
    mouse.Press(150, edit->height() / 2);
    mouse.MoveTo(150, edit->height() / 2 + direction * 6);
    mouse.MoveTo(150, drag.pastEdge);
    // Held there, the box scrolls one line at a time and shows, at every
    // moment, the line where the selection's moving end stands.
    int shown = startLine;
    QElapsedTimer held;
    held.start();
    while (shown != startLine + direction * kSteps && held.elapsed() < 10'000) {
      QTest::qWait(5);
      const int now = ShownLine(edit);
      ASSERT_LE(std::abs(now - shown), 1) << drag.name << ": line by line";
      shown = now;
      movingEndShown(", while held past the edge");
    }
    ASSERT_EQ(shown, startLine + direction * kSteps) << drag.name;

    QPoint release(150, drag.pastEdge);
    if (drag.backInside) {
      // The moving end follows the pointer on the shown line, and the box stays there.
      const int before = edit->textCursor().position();
      release = QPoint(60, 2);
      mouse.MoveTo(release.x(), release.y());
      EXPECT_EQ(ShownLine(edit), shown) << drag.name;
      EXPECT_LT(edit->textCursor().position(), before) << drag.name;
      movingEndShown(", back inside");
    }
    // Released: nothing moves.
    const int end = edit->textCursor().position();
    mouse.Release(release.x(), release.y());
    QTest::qWait(150);
    EXPECT_EQ(ShownLine(edit), shown) << drag.name;
    EXPECT_EQ(edit->textCursor().position(), end) << drag.name;
    movingEndShown(", released");
  }
}

TEST(EditboxExTest, EachLineStandsAtOnePixelRowHoweverTheBoxCameToIt) {
  const StyleHintWhileAlive steadyCaret = SteadyCaret();
  QString link = QStringLiteral("http://other.web.ra01.sycdn.kuwo.cn/resource/");
  while (link.size() < 280) link += QStringLiteral("n2/5/30/2584548274/");
  enum class Way { kWheel, kKeys };
  const struct {
    const char* name;
    Way way;
  } ways[] = {{"the wheel", Way::kWheel}, {"the Up and Down keys", Way::kKeys}};
  for (const auto& way : ways) {
    Holder holder;
    EditboxEx* edit = holder.Add(QStringToText(link), 264, 104);
    if (way.way == Way::kKeys) {
      ASSERT_TRUE(holder.Focus(edit));
      edit->moveCursor(QTextCursor::Start);
    }
    const auto step = [&](int lines) {
      if (way.way == Way::kWheel) {
        WheelBy(edit, -lines);
      } else {
        QTest::keyClick(edit, lines > 0 ? Qt::Key_Down : Qt::Key_Up);
      }
      QApplication::processEvents();
    };
    const int lineCount = LineOfPosition(edit, static_cast<int>(edit->toPlainText().size())) + 1;
    ASSERT_GE(lineCount, 6) << way.name;
    // Each line as the box shows it when reached from above, then from below.
    std::vector<QImage> fromAbove;
    for (int line = 0; line < lineCount; ++line) {
      if (line > 0) step(1);
      ASSERT_EQ(ShownLine(edit), line) << way.name;
      fromAbove.push_back(edit->viewport()->grab().toImage());
    }
    for (int line = lineCount - 2; line >= 0; --line) {
      step(-1);
      ASSERT_EQ(ShownLine(edit), line) << way.name;
      EXPECT_TRUE(SamePicture(edit->viewport()->grab().toImage(), fromAbove[static_cast<std::size_t>(line)]))
          << way.name << ", line " << line;
    }
  }
}

}  // namespace
}  // namespace lantrel
