// What an edit box shows, read off the widget: which wrapped line stands in
// its view, whether the view holds any text at all, and whether two pictures
// are the same.
#pragma once

#include <QHash>
#include <QImage>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <gtest/gtest.h>
#include <algorithm>
#include <utility>

namespace lantrel::test {

// The wrapped line (0-based, over the whole text) that holds a text position.
inline int LineOfPosition(const QPlainTextEdit* edit, int position) {
  const QTextBlock block = edit->document()->findBlock(position);
  const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
  return block.firstLineNumber() + (line.isValid() ? line.lineNumber() : 0);
}

// The wrapped line that the box shows at the middle of its view.
inline int ShownLine(const QPlainTextEdit* edit) {
  const QPoint middle(2, edit->viewport()->height() / 2);
  return LineOfPosition(edit, edit->cursorForPosition(middle).position());
}

// True when the view shows some text: glyphs, plain or selected, leave more
// than a handful of pixels off the view's one most common colour, which an
// empty band is made of alone.
inline bool ViewShowsInk(QPlainTextEdit* edit) {
  const QImage view = edit->viewport()->grab().toImage();
  QHash<QRgb, int> counts;
  for (int y = 0; y < view.height(); ++y) {
    for (int x = 0; x < view.width(); ++x) ++counts[view.pixel(x, y)];
  }
  int mostCommon = 0;
  for (const int count : std::as_const(counts)) mostCommon = std::max(mostCommon, count);
  return view.width() * view.height() - mostCommon > 10;
}

// Equal pictures; else how many pixels differ.
inline ::testing::AssertionResult SamePicture(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return ::testing::AssertionFailure() << "sizes differ";
  int differing = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) differing += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differing << " pixels differ";
}

}  // namespace lantrel::test
