// The edit boxes' line layout breaks lines exactly where Qt's own word wrap
// does, for written texts, edits and new widths: each case is laid out twice,
// by an edit with the layout and by a plain edit with Qt's word wrap; the
// lines must begin at the same places, and the two views show the same picture.
#include "platform/wrap_layout.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextCursor>
#include <memory>
#include <random>

#include "platform/skin_controls.h"
#include "test_support/edit_view.h"
#include "test_support/gui.h"

namespace lantrel {
namespace {

// Where each laid-out line begins, over the whole text.
QList<int> LineStarts(QPlainTextEdit& edit) {
  QList<int> starts;
  const QTextDocument* doc = edit.document();
  for (QTextBlock block = doc->firstBlock(); block.isValid(); block = block.next()) {
    doc->documentLayout()->blockBoundingRect(block);
    const QTextLayout* layout = block.layout();
    for (int i = 0; i < layout->lineCount(); ++i) {
      starts << block.position() + layout->lineAt(i).textStart();
    }
  }
  return starts;
}

// Two shown edits of one size and font: one with the layout, one with Qt's word wrap.
class Pair {
 public:
  Pair() {
    for (QPlainTextEdit* edit : {&mine_, &qts_}) {
      edit->setFont(KitFont(KitFont(3)));
      edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      edit->show();
    }
    UseWordWrapLayout(mine_);
    qts_.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Resize(250);
  }
  void Resize(int width) {
    mine_.resize(width, 60);
    qts_.resize(width, 60);
    QApplication::processEvents();
  }
  void Write(const QString& text) {
    mine_.setPlainText(text);
    qts_.setPlainText(text);
  }
  // Inserts (or, with an empty text, deletes count characters) at position in both.
  void Edit(int position, const QString& text, int count = 0) {
    for (QPlainTextEdit* edit : {&mine_, &qts_}) {
      QTextCursor cursor(edit->document());
      cursor.setPosition(position);
      if (text.isEmpty()) {
        cursor.setPosition(position + count, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
      } else {
        cursor.insertText(text);
      }
    }
  }
  ::testing::AssertionResult SameLines() {
    const QList<int> mine = LineStarts(mine_);
    const QList<int> qts = LineStarts(qts_);
    if (mine == qts) return ::testing::AssertionSuccess();
    for (qsizetype i = 0;; ++i) {
      const int a = i < mine.size() ? mine[i] : -1;
      const int b = i < qts.size() ? qts[i] : -1;
      if (a != b) {
        return ::testing::AssertionFailure() << "line " << i << " begins at " << a << ", by Qt's word wrap at " << b
                                             << " (" << mine.size() << " lines, Qt " << qts.size() << ")";
      }
    }
  }
  // The two views, pixel for pixel.
  ::testing::AssertionResult SamePictures() {
    QApplication::processEvents();
    return test::SamePicture(mine_.viewport()->grab().toImage(), qts_.viewport()->grab().toImage());
  }
  QPlainTextEdit& Mine() { return mine_; }

 private:
  QApplication& application_ = test::Application();  // before any widget
  QPlainTextEdit mine_;
  QPlainTextEdit qts_;
};

QString Repeat(const char* utf8, int times) { return QString::fromUtf8(utf8).repeated(times); }

TEST(WordWrapLayoutTest, BreaksWhereQtsWordWrapDoes) {
  const struct {
    const char* name;
    QString text;
  } cases[] = {
      {"words", QStringLiteral("hello world this is a test of word wrapping with several words in it")},
      {"a run of digits", QString(3000, u'7')},
      {"words around a run", "abc def " + QString(900, u'8') + " ghi jkl mno pqr stu vwx"},
      {"a link", "http://other.web.ra01.sycdn.kuwo.cn/resource/" + QString(400, u'a') + "/x.mp3 and more"},
      {"Chinese", Repeat("中文测试文本，这里有很多汉字需要换行显示。", 12)},
      {"Korean without blanks", Repeat("한국어텍스트", 80)},
      {"Korean with blanks", Repeat("한국어 텍스트 ", 40)},
      {"hyphens", Repeat("a-b-c-d-", 40) + QString(200, u'-')},
      {"blanks before, inside and after", "   lead " + QString(300, u'x') + "     trail    "},
      {"paragraphs", "line one\nline two " + QString(500, u'9') + "\n\nlast"},
      {"tabs and soft hyphens", Repeat("tab\tsoft\u00ADhyphen\u00ADated ", 20)},
      {"combining marks", Repeat("a\u0301", 400)},
      {"zero-width spaces", Repeat("12345\u200B", 100)},
      {"emoji", Repeat("\U0001F600", 200)},
      {"slashes and brackets", Repeat("////[x]{y}", 60)},
      {"no-break spaces", Repeat("a\u00A0", 400)},
      {"figure and narrow no-break spaces", Repeat("12\u2007", 150) + Repeat("ab\u202F", 150)},
      {"a run outside the BMP", Repeat("\U0001D400", 400)},
      {"emoji with modifiers, and flags", Repeat("\U0001F44D\U0001F3FB\U0001F1E8\U0001F1F3", 60)},
      {"control characters", Repeat("\u0001", 300) + " " + Repeat("\u0085", 300)},
      {"word joiners in a run", Repeat("1234\u2060", 150)},
      {"object replacement characters inside a run of quotes",
       (QString(100, u'\'') + QChar(QChar::ObjectReplacementCharacter) + QString(100, u'\'')).repeated(3)},
  };
  Pair pair;
  for (const int width : {60, 250, 700}) {
    pair.Resize(width);
    for (const auto& c : cases) {
      pair.Write(c.text);
      EXPECT_TRUE(pair.SameLines()) << c.name << " at width " << width;
      EXPECT_TRUE(pair.SamePictures()) << c.name << " at width " << width;
    }
  }
}

TEST(WordWrapLayoutTest, BreaksWhereQtsWordWrapDoesForRandomTexts) {
  // Runs of one character with others strewn in, thickly or thinly, from a
  // set that holds what tells lines apart: blanks of every kind (no-break
  // ones among them), marks, format and control characters, CJK, Hangul,
  // characters outside the BMP (emoji with a modifier, flags), half a
  // surrogate pair, right-to-left scripts, Thai, the object replacement
  // character, punctuation before and after which lines may break.
  const QStringList pieces = QString::fromUtf8(
                                 "a Z 0 9 . , - / : ; ! ? ( ) [ ] { } \" ' % $ # @ ~ * + = < > | \\ _ é ß "
                                 "中 文 한 국 \u3131 \u1100 \u1161 、 。 「 」 々 ー \u3000 \u2014 \u2026 \u2011 "
                                 "\u00A0 \u2007 \u202F \u200B \u200C \u200D \u2060 \uFEFF \u00AD \u0301 \u0001 \u0085 "
                                 "\u0600 \uFFFC \U0001D400 \U0001F3B5 \U0001F600 \U0001F44D\U0001F3FB "
                                 "\U0001F1E8\U0001F1F3 ש ל م ر ไ ท ย")
                                 .split(u' ') +
                             QStringList{QStringLiteral(" "), QStringLiteral("\t"), QStringLiteral("\n"),
                                         QString(QChar(0xD800))};
  std::mt19937 random(20261214);
  auto pick = [&](qsizetype n) { return static_cast<qsizetype>(random() % static_cast<unsigned>(n)); };
  Pair pair;
  for (int round = 0; round < 2000; ++round) {
    const QString& run = pieces[pick(pieces.size())];
    const qsizetype strewn = 2 + pick(30);  // one piece in this many is another
    QString text;
    for (qsizetype i = 0, length = pick(600); i < length; ++i) {
      text += pick(strewn) == 0 ? pieces[pick(pieces.size())] : run;
    }
    pair.Resize(40 + static_cast<int>(pick(300)));
    pair.Write(text);
    ASSERT_TRUE(pair.SameLines()) << "round " << round << ": " << text.toStdString();
  }
}

TEST(WordWrapLayoutTest, EditsAndNewWidthsKeepTheBreaksOfQtsWordWrap) {
  Pair pair;
  pair.Write("words before " + QString(600, u'5') + " and after");
  const struct {
    const char* name;
    int position;
    QString text;
    int deleted;
  } edits[] = {
      {"a digit inside the run", 300, QStringLiteral("6"), 0},
      {"a blank inside the run", 200, QStringLiteral(" "), 0},
      {"the blank taken out again", 200, QString(), 1},
      {"a line break inside the run", 400, QStringLiteral("\n"), 0},
      {"the line break taken out again", 400, QString(), 1},
      {"a word at the start", 0, QStringLiteral("new "), 0},
      {"half the run deleted", 20, QString(), 300},
  };
  for (const auto& edit : edits) {
    pair.Edit(edit.position, edit.text, edit.deleted);
    EXPECT_TRUE(pair.SameLines()) << edit.name;
    EXPECT_TRUE(pair.SamePictures()) << edit.name;
  }
  for (const int width : {90, 400, 120}) {
    pair.Resize(width);
    EXPECT_TRUE(pair.SameLines()) << "width " << width;
  }
}

TEST(WordWrapLayoutTest, TheLineCountFollowsTheLayout) {
  // The scroll range stands on the document's line count, which each block
  // takes from the layout that laid it out.
  Pair pair;
  pair.Write("abc def " + QString(900, u'8'));
  QPlainTextEdit& edit = pair.Mine();
  int lines = 0;
  for (QTextBlock block = edit.document()->firstBlock(); block.isValid(); block = block.next()) {
    lines += block.layout()->lineCount();
  }
  EXPECT_EQ(edit.document()->lineCount(), lines);
  EXPECT_GT(lines, 10);
}

}  // namespace
}  // namespace lantrel
