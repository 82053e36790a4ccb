// Private to the platform layer and its tests: the skinned-control kit's
// units, custom-drawn Qt widgets built from their settings blocks.
#pragma once

#include <QAbstractButton>
#include <QBasicTimer>
#include <QFont>
#include <QPlainTextEdit>
#include <QTextLayout>
#include <QWidget>

#include "platform/form_data.h"
#include "platform/text.h"

namespace lantrel {

class WordWrapLayout;

// The kit's font: the stored face, with stand-ins for systems that lack it.
QFont KitFont(const FontRecord& record);

// Draws text as the font record says: mode 6 adds a halo in the effect colour.
void DrawKitText(QPainter& painter, const QRect& rect, int flags, const QString& text, const QColor& colour,
                 const FontRecord& record);

// Qt alignment flags for the kit's alignment setting 0 to 8 (value / 3
// horizontal, value % 3 vertical).
int KitAlignment(int setting);

// A unit whose text is property 8.
class TextUnit {
 public:
  virtual ~TextUnit() = default;
  [[nodiscard]] virtual Text UnitText() const = 0;
  virtual void SetUnitText(const Text& text) = 0;
};

class ButtonEx : public QAbstractButton, public TextUnit {
 public:
  ButtonEx(const KitSettings& settings, QWidget* parent);
  [[nodiscard]] Text UnitText() const override;
  void SetUnitText(const Text& text) override;
  [[nodiscard]] QColor TextColour() const { return textColour_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor textColour_;
  FontRecord font_;
};

class LabelEx : public QWidget, public TextUnit {
 public:
  LabelEx(const KitSettings& settings, QWidget* parent);
  [[nodiscard]] Text UnitText() const override;
  void SetUnitText(const Text& text) override;
  [[nodiscard]] QColor TextColour() const { return textColour_; }
  [[nodiscard]] int Alignment() const { return alignment_; }
  [[nodiscard]] bool WordWrap() const { return wordWrap_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  QColor textColour_;
  FontRecord font_;
  int alignment_;
  bool wordWrap_;
};

// Multi-line (as every box of the program is): Enter inserts a line break, which reads back as "\r\n". A lone
// CR or LF in a written text is kept as a control picture (U+240D, U+240A),
// so that it reads back as the same byte.
class EditboxEx : public QPlainTextEdit, public TextUnit {
 public:
  EditboxEx(const KitSettings& settings, QWidget* parent);
  [[nodiscard]] Text UnitText() const override;
  void SetUnitText(const Text& text) override;
  [[nodiscard]] QColor TextColour() const { return textColour_; }

 protected:
  bool event(QEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  [[nodiscard]] QMimeData* createMimeDataFromSelection() const override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  void FitViewport();
  // A box too low for two lines: it shows one, with a gap above and below.
  [[nodiscard]] bool ShowsOneLine() const;
  // The line at the middle of the view, and where its top stands in the view; an invalid line when none stands there.
  [[nodiscard]] QTextLine ShownLine(qreal* top) const;
  // The rows of the view that the line at its middle may paint, in a box one line high.
  [[nodiscard]] QRect ShownLineBand() const;
  // The point of the shown line under a point of the view: at its x, kept inside the view, halfway down the line.
  [[nodiscard]] QPointF OnShownLine(QPointF inView) const;
  // How far a point of the view lies above the box's top edge (negative) or below its bottom edge; 0 within.
  [[nodiscard]] qreal PastEdge(QPointF inView) const;
  // In a box one line high: hands a pointer event of the view, or of the box around it (toView takes its points
  // into the view), on to the widget at the shown line; false when the widget is to handle it as it stands.
  bool PointerOnShownLine(QEvent* event, QPointF toView);
  // The mouse and a drag at a point of the view, moved onto the shown line.
  void MouseOnShownLine(QMouseEvent* event, QPointF at);
  void PassMouseOn(QMouseEvent* event);
  void DragOnShownLine(QDropEvent* event, QPointF at);
  // One step of a drag held past the top or bottom edge of a box one line high.
  void StepDragPastEdge();
  // Where the caret is drawn at the view's edge, when the widget would draw
  // it outside the view (after blanks that hang past the line's end), and
  // where its block is drawn from for that; else empty.
  [[nodiscard]] QRect CaretAtEdge(QPointF* blockOrigin = nullptr) const;
  void DrawCaretAtEdge();
  // Shows the caret at once and blinks it from there, while the box has the focus.
  void RestartCaretBlink();

  WordWrapLayout* layout_;
  QColor textColour_;
  bool multiLine_;
  QBasicTimer caretBlink_;
  bool caretOn_ = true;
  // While a drag stands past the top or bottom edge: the steps, and the pointer in the view's coordinates.
  QBasicTimer dragPastEdge_;
  QPointF dragPointer_;
  // Where the last press was, in the view's coordinates, and whether it was on the selection.
  QPointF pressAt_;
  bool pressedOnSelection_ = false;
  // The text last set, up to its first zero byte, and the widget's content right after: as long as the content is
  // unchanged the box gives those very bytes back, also bytes that no code-page-936 text holds (a server's answer
  // may carry them), which the widget itself can only show as replacements.
  Text written_;
  QString writtenShown_;
};

// The widget form of an edit box's text, and back.
QString EditTextToWidget(const QString& text);
QString WidgetTextToEditText(const QString& text);

}  // namespace lantrel
