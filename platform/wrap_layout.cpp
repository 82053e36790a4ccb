#include "platform/wrap_layout.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace lantrel {
namespace {

// How many characters with a width of their own a run must reach past a
// line's end before that line is left as the anywhere rule laid it out: a
// glyph may overhang its advance, so a run that ends right after the line
// might still fit by word wrap's measure.
constexpr int kRunReach = 16;

// A line with a place to end a word this close to its start is laid out by
// Qt's word wrap alone: its look-ahead stops at the words, and a long run
// behind them is read through once, for the one line before that run.
constexpr qsizetype kNearWordEnd = 64;

// Qt's layout lets Korean break at spaces only: Hangul counts as a letter,
// and no line breaks between two letters. The boundary finder knows no such
// rule; a letter in Hangul's place gives it the same breaks.
bool IsHangul(char16_t c) {
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F) || (c >= 0xA960 && c <= 0xA97F) ||
         (c >= 0xAC00 && c <= 0xD7FF);
}

// Marks every position at which word wrap may end a line or a word: the
// break opportunities, each blank (a line may end before it, and blanks hang
// past the line's end), and the text's end.
std::vector<bool> WordEnds(const QString& text) {
  const auto length = text.size();
  std::vector<bool> ends(static_cast<std::size_t>(length) + 1, false);
  ends[static_cast<std::size_t>(length)] = true;
  QString tailored = text;
  for (qsizetype i = 0; i < length; ++i) {
    if (IsHangul(text[i].unicode())) {
      tailored[i] = u'A';
    }
    if (text[i].isSpace()) {
      ends[static_cast<std::size_t>(i)] = true;
    }
  }
  QTextBoundaryFinder finder(QTextBoundaryFinder::Line, tailored);
  for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) {
    ends[static_cast<std::size_t>(at)] = true;
  }
  return ends;
}

// Whether the character takes room of its own on the line (marks, format and
// control characters, and half surrogate pairs may not).
bool TakesRoom(QChar c) {
  switch (c.category()) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
    case QChar::Other_Control:
    case QChar::Other_Surrogate:
      return false;
    default:
      return true;
  }
}

// True when the line [from, end) lies inside a run without any place to end
// a word that reaches well past the line's end. Word wrap finds nothing to
// break at there and falls back to the anywhere rule for the line, so the
// anywhere layout is already word wrap's.
bool InsideLongRun(const QString& text, const std::vector<bool>& ends, qsizetype from, qsizetype end) {
  const qsizetype length = text.size();
  if (end >= length || text[from].isSpace()) {
    return false;
  }
  int reach = 0;
  for (qsizetype i = from + 1; i <= length; ++i) {
    if (ends[static_cast<std::size_t>(i)]) {
      return false;
    }
    if (i >= end && TakesRoom(text[i]) && ++reach > kRunReach) {
      return true;
    }
  }
  return false;
}

}  // namespace

WordWrapLayout::WordWrapLayout(QTextDocument* document, const QWidget* view)
    : QPlainTextDocumentLayout(document), view_(view) {}

QRectF WordWrapLayout::blockBoundingRect(const QTextBlock& block) const {
  if (block.isValid() && block.layout()->lineCount() == 0) {
    auto* self = const_cast<WordWrapLayout*>(this);
    if (self->LayOutBlocksWithoutLines()) {
      emit self->documentSizeChanged(documentSize());
    }
  }
  return QPlainTextDocumentLayout::blockBoundingRect(block);
}

void WordWrapLayout::documentChanged(int from, int /*charsRemoved*/, int charsAdded) {
  // In place of the base class's handling, which would lay the edited block
  // out by the document's wrap mode: every changed block is laid out here at
  // once, and the views are told once, with every block laid out (they then
  // set their scroll range and view anew, as after any edit).
  QTextDocument* doc = document();
  const QTextBlock last = doc->findBlock(std::min(from + charsAdded, doc->characterCount() - 1));
  for (QTextBlock block = doc->findBlock(from); block.isValid(); block = block.next()) {
    LayOutBlock(block);
    if (block == last) {
      break;
    }
  }
  LayOutBlocksWithoutLines();
  emit documentSizeChanged(documentSize());
  emit update();
}

bool WordWrapLayout::LayOutBlocksWithoutLines() {
  // Blocks lose their lines all at once, when the width changes, and are laid
  // out again all at once: whoever the new line count reaches finds every
  // block laid out, never a view half old and half new.
  QTextDocument* doc = document();
  const int lines = doc->lineCount();
  for (QTextBlock block = doc->firstBlock(); block.isValid(); block = block.next()) {
    if (block.layout()->lineCount() == 0) {
      LayOutBlock(block);
    }
  }
  return doc->lineCount() != lines;
}

void WordWrapLayout::LayOutBlock(const QTextBlock& block) {
  QTextDocument* doc = document();
  const QString text = block.text();
  const std::vector<bool> ends = WordEnds(text);
  QTextOption anywhere = doc->defaultTextOption();
  anywhere.setWrapMode(QTextOption::WrapAnywhere);
  QTextOption words = anywhere;
  words.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);

  // The base class's measures: the view's width less the document's margins,
  // lines one below the other, leading included.
  const qreal margin = doc->documentMargin();
  const qreal width = (view_->width() > 0 ? view_->width() : qreal(INT_MAX)) - 2 * margin;
  QTextLayout* layout = block.layout();
  layout->beginLayout();
  qreal top = 0;
  const auto layOut = [&](QTextLine& line, const QTextOption& option) {
    layout->setTextOption(option);
    line.setLineWidth(width);
  };
  qsizetype nextEnd = 0;  // the first place to end a word after the line's start
  for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
    line.setLeadingIncluded(true);
    const qsizetype from = line.textStart();
    while (nextEnd < text.size() && (nextEnd <= from || !ends[static_cast<std::size_t>(nextEnd)])) {
      ++nextEnd;
    }
    const bool wordNear = nextEnd - from <= kNearWordEnd;
    layOut(line, wordNear ? words : anywhere);
    if (!wordNear && !InsideLongRun(text, ends, from, from + line.textLength())) {
      layOut(line, words);
    }
    line.setPosition(QPointF(margin, top));
    top += line.height();
    if (line.leading() < 0) {
      top += std::ceil(line.leading());
    }
  }
  layout->endLayout();
  const_cast<QTextBlock&>(block).setLineCount(block.isVisible() ? layout->lineCount() : 0);
}

void UseWordWrapLayout(QPlainTextEdit& edit) {
  auto* document = new QTextDocument(&edit);
  document->setDefaultFont(edit.font());
  auto* layout = new WordWrapLayout(document, edit.viewport());
  layout->setPaintDevice(edit.viewport());
  document->setDocumentLayout(layout);
  edit.setDocument(document);
  edit.setLineWrapMode(QPlainTextEdit::WidgetWidth);
  edit.setWordWrapMode(QTextOption::WrapAnywhere);
}

}  // namespace lantrel
