// Private to the platform layer and its tests: the edit boxes' line layout,
// word wrap in time linear in the text's length.
#pragma once

#include <QPlainTextDocumentLayout>

class QPlainTextEdit;

namespace lantrel {

// Breaks lines where Qt's word wrap (QTextOption::WrapAtWordBoundaryOrAnywhere)
// does: at word boundaries, and anywhere inside a run that has none. Qt's own
// word wrap looks ahead to the end of such a run for every line it lays out,
// which costs the square of the run's length (seconds for 100,000 digits);
// this layout asks word wrap only where a place to end a word lies near,
// and lays a line inside a long run out by the anywhere rule, which is what
// word wrap would come to there: in time linear in the text.
//
// Like the base class, it lays a block out when a view first asks for it, so
// that a text of many lines costs only the lines that are shown. The
// document's own wrap mode is set to WrapAnywhere, so that the base class,
// should it ever lay a block out by that mode itself, still costs linear
// time. UseWordWrapLayout sets all of this up.
class WordWrapLayout : public QPlainTextDocumentLayout {
 public:
  // The lines fill the width of view, the edit's viewport.
  WordWrapLayout(QTextDocument* document, const QWidget* view);

  QRectF blockBoundingRect(const QTextBlock& block) const override;

  // Leaves gap pixels free above every line: a view one line high then shows
  // its line with room for marks above and below, gap pixels from either
  // neighbour, and each line's natural bottom rests on a whole pixel, so that
  // the view stands a line at the same pixel row however it scrolled there.
  // Zero (the default) sets the lines one below the other, as Qt's own layout.
  void SetLineGap(int gap);
  [[nodiscard]] int LineGap() const { return gap_; }

 protected:
  void documentChanged(int from, int charsRemoved, int charsAdded) override;

 private:
  // Lays the block out and sets its line count; true when the document's
  // count of lines changed (the caller tells the views).
  bool LayOutBlock(const QTextBlock& block);

  const QWidget* view_;
  int gap_ = 0;
  int blockCount_ = 1;
};

// Gives the edit a new, empty document laid out by WordWrapLayout, and returns that layout.
WordWrapLayout& UseWordWrapLayout(QPlainTextEdit& edit);

}  // namespace lantrel
