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

// A blank at which Qt's layout lets a line break. No-break spaces (U+00A0,
// U+2007, U+202F) are blanks too, but the layout binds them to their
// neighbours like letters.
bool IsBreakableBlank(QChar c) { return c.isSpace() && c.decompositionTag() != QChar::NoBreak; }

// Marks every position at which Qt's word wrap may end a line or a word:
// each break opportunity of its line breaking (the boundary finder's, with
// Hangul tailored as above), each blank that a line may break at (a line may
// end before it, and blanks hang past the line's end), the place after each
// object replacement character (the layout closes a word after an object
// whatever follows it), and the text's end.
std::vector<bool> WordEnds(const QString& text) {
  const auto length = text.size();
  std::vector<bool> ends(static_cast<std::size_t>(length) + 1, false);
  ends[static_cast<std::size_t>(length)] = true;
  QString tailored = text;
  for (qsizetype i = 0; i < length; ++i) {
    const QChar c = text[i];
    if (IsHangul(c.unicode())) {
      tailored[i] = u'A';
    }
    if (IsBreakableBlank(c)) {
      ends[static_cast<std::size_t>(i)] = true;
    }
    if (c == QChar::ObjectReplacementCharacter) {
      ends[static_cast<std::size_t>(i) + 1] = true;
    }
  }
  QTextBoundaryFinder finder(QTextBoundaryFinder::Line, tailored);
  for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) {
    ends[static_cast<std::size_t>(at)] = true;
  }
  return ends;
}

// Format characters that show a sign of their own (number signs, the
// hieroglyph and shorthand format controls); the others draw nothing.
bool IsVisibleFormatCharacter(char32_t c) {
  return (c >= 0x0600 && c <= 0x0605) || c == 0x06DD || c == 0x070F || c == 0x0890 || c == 0x0891 || c == 0x08E2 ||
         c == 0x110BD || c == 0x110CD || (c >= 0x13430 && c <= 0x1343F) || (c >= 0x1BCA0 && c <= 0x1BCA3);
}

// Whether the character advances the line: marks ride on the character
// before them, format characters draw nothing but a few, and the layout hides
// line feeds, form feeds and carriage returns; other controls show as boxes,
// and so does half a surrogate pair.
bool TakesRoom(char32_t c) {
  switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
      return false;
    case QChar::Other_Format:
      return IsVisibleFormatCharacter(c);
    case QChar::Other_Control:
      return c != u'\n' && c != u'\f' && c != u'\r';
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
  if (end >= length || IsBreakableBlank(text[from])) {
    return false;
  }
  int reach = 0;
  for (qsizetype i = from + 1; i <= length; ++i) {
    if (ends[static_cast<std::size_t>(i)]) {
      return false;
    }
    const QChar unit = text[i];
    if (i < end || (unit.isLowSurrogate() && text[i - 1].isHighSurrogate())) {
      continue;  // inside the line, or the second half of a pair counted with its first
    }
    const char32_t c = unit.isHighSurrogate() && i + 1 < length && text[i + 1].isLowSurrogate()
                           ? QChar::surrogateToUcs4(unit, text[i + 1])
                           : unit.unicode();
    if (TakesRoom(c) && ++reach > kRunReach) {
      return true;
    }
  }
  return false;
}

}  // namespace

WordWrapLayout::WordWrapLayout(QTextDocument* document, const QWidget* view)
    : QPlainTextDocumentLayout(document), view_(view) {}

QRectF WordWrapLayout::blockBoundingRect(const QTextBlock& block) const {
  // A block is laid out when a view first asks where it stands, as the base
  // class does, but by this layout's rules.
  if (block.isValid() && block.layout()->lineCount() == 0) {
    auto* self = const_cast<WordWrapLayout*>(this);
    if (self->LayOutBlock(block)) {
      emit self->documentSizeChanged(documentSize());
    }
  }
  QRectF rect = QPlainTextDocumentLayout::blockBoundingRect(block);
  if (gap_ > 0) {
    // The block ends at its last line's natural bottom, a whole pixel (see
    // LayOutBlock), rather than where the line's rounded-up height, which
    // starts a fraction lower, ends.
    rect.setBottom(std::floor(rect.bottom()));
  }
  return rect;
}

void WordWrapLayout::SetLineGap(int gap) {
  gap = std::max(0, gap);
  if (gap == gap_) {
    return;
  }
  gap_ = gap;
  for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next()) {
    block.clearLayout();
  }
  emit documentSizeChanged(documentSize());
  emit update();
}

void WordWrapLayout::documentChanged(int from, int /*charsRemoved*/, int charsAdded) {
  // In place of the base class's handling, which would lay an edited block
  // out by the document's wrap mode; otherwise the same: an edit inside one
  // block lays that block out at once, any other edit leaves the changed
  // blocks to be laid out when a view asks for them.
  QTextDocument* doc = document();
  const int blockCount = doc->blockCount();
  const QTextBlock first = doc->findBlock(from);
  const QTextBlock last = doc->findBlock(std::min(from + charsAdded, doc->characterCount() - 1));
  if (first == last && blockCount == blockCount_) {
    QTextLayout* layout = first.layout();
    const qreal before = layout->lineCount() > 0 ? layout->boundingRect().height() : -1;
    const bool linesChanged = LayOutBlock(first);
    if (!linesChanged && layout->boundingRect().height() == before) {
      emit updateBlock(first);
      return;
    }
    // The block grew or shrank (or was new): the views set their scroll range
    // anew, once, and the blocks below it move.
    emit documentSizeChanged(documentSize());
    emit update();
    return;
  }
  for (QTextBlock block = first; block.isValid(); block = block.next()) {
    block.clearLayout();
    // A new block counts one line until it is laid out.
    if (block.isVisible() ? block.lineCount() == 0 : block.lineCount() > 0) {
      block.setLineCount(block.isVisible() ? 1 : 0);
    }
    if (block == last) {
      break;
    }
  }
  if (blockCount != blockCount_) {
    blockCount_ = blockCount;
    emit documentSizeChanged(documentSize());
  }
  emit update();
}

bool WordWrapLayout::LayOutBlock(const QTextBlock& block) {
  QTextDocument* doc = document();
  QTextLayout* layout = block.layout();
  // The text as the layout holds it: an input method's composition stands inside it.
  QString text = block.text();
  if (!layout->preeditAreaText().isEmpty()) {
    text.insert(layout->preeditAreaPosition(), layout->preeditAreaText());
  }
  const std::vector<bool> ends = WordEnds(text);
  QTextOption anywhere = doc->defaultTextOption();
  anywhere.setWrapMode(QTextOption::WrapAnywhere);
  QTextOption words = anywhere;
  words.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);

  // The base class's measures: the view's width less the document's margins,
  // lines one below the other, leading included.
  const qreal margin = doc->documentMargin();
  const qreal width = (view_->width() > 0 ? view_->width() : qreal(INT_MAX)) - 2 * margin;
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
    top += gap_;
    // With a gap, the line's natural bottom (ascent and descent, not rounded
    // up) rests on the whole pixel where its rounded-up height ends: the view
    // scrolls to a line by the natural bottom of the line above it, and a
    // fraction there would let a line stand a pixel higher or lower after
    // each scroll, depending on the way the view came to it.
    const qreal roundedUp = gap_ > 0 ? line.height() - line.naturalTextRect().height() : 0;
    line.setPosition(QPointF(margin, top + roundedUp));
    top += line.height();
    if (line.leading() < 0) {
      top += std::ceil(line.leading());
    }
  }
  layout->endLayout();
  const int lines = doc->lineCount();
  const_cast<QTextBlock&>(block).setLineCount(block.isVisible() ? layout->lineCount() : 0);
  return doc->lineCount() != lines;
}

WordWrapLayout& UseWordWrapLayout(QPlainTextEdit& edit) {
  auto* document = new QTextDocument(&edit);
  document->setDefaultFont(edit.font());
  auto* layout = new WordWrapLayout(document, edit.viewport());
  layout->setPaintDevice(edit.viewport());
  document->setDocumentLayout(layout);
  edit.setDocument(document);
  edit.setLineWrapMode(QPlainTextEdit::WidgetWidth);
  edit.setWordWrapMode(QTextOption::WrapAnywhere);
  return *layout;
}

}  // namespace lantrel
