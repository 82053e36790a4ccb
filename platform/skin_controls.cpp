#include "platform/skin_controls.h"

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "platform/qt_text.h"
#include "platform/wrap_layout.h"

namespace lantrel {
namespace {

constexpr QChar kLoneCrPicture(0x240D);
constexpr QChar kLoneLfPicture(0x240A);
constexpr int kEditBorder = 1;

// The height of one laid-out line of text in the font, which the text layout
// rounds up from the font's ascent and descent (14.06 px of metrics may lay out as 15).
int LaidOutLineHeight(const QFont& font) {
  QTextLayout layout(QStringLiteral("Xg\u5B8B"), font);
  layout.beginLayout();
  const QTextLine line = layout.createLine();
  layout.endLayout();
  return static_cast<int>(std::ceil(line.height()));
}

}  // namespace

QFont KitFont(const FontRecord& record) {
  QFont font;
  // "宋体" first; where it is missing the CJK font of the set-up stands in.
  font.setFamilies({QString::fromUtf8(record.face), QStringLiteral("SimSun"), QStringLiteral("NSimSun"),
                    QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
  font.setPixelSize(record.pixelSize > 0 ? record.pixelSize : 12);
  font.setBold(record.bold);
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

void DrawKitText(QPainter& painter, const QRect& rect, int flags, const QString& text, const QColor& colour,
                 const FontRecord& record) {
  painter.save();
  painter.setFont(KitFont(record));
  if (record.effectMode == 6 && record.effectOpacity > 0) {
    // A one-pixel halo in the effect colour lifts the text off any background.
    painter.setPen(ColourFromBgr(record.effectColour, record.effectOpacity / 3));
    static constexpr int kOffsets[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    for (const auto& offset : kOffsets) {
      painter.drawText(rect.translated(offset[0], offset[1]), flags, text);
    }
  }
  QColor pen = colour;
  pen.setAlpha(colour.alpha() * record.textOpacity / 255);
  painter.setPen(pen);
  painter.drawText(rect, flags, text);
  painter.restore();
}

int KitAlignment(int setting) {
  if (setting < 0 || setting > 8) {
    setting = 0;
  }
  static constexpr int kHorizontal[3] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
  static constexpr int kVertical[3] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
  return kHorizontal[setting / 3] | kVertical[setting % 3];
}

// ---- ButtonEx ----

ButtonEx::ButtonEx(const KitSettings& settings, QWidget* parent)
    : QAbstractButton(parent), textColour_(ColourFromBgr(settings.textColour)), font_(settings.font) {
  setText(TextToQString(settings.text));
  setFont(KitFont(font_));
  // Kit buttons act on the mouse only and never take the keyboard focus.
  setFocusPolicy(Qt::NoFocus);
  // Repainted as the mouse enters and leaves: the face lights up under it.
  setAttribute(Qt::WA_Hover);
}

Text ButtonEx::UnitText() const { return QStringToText(text()); }

void ButtonEx::SetUnitText(const Text& text) { setText(TextToQString(text)); }

void ButtonEx::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QLinearGradient fill(box.topLeft(), box.bottomLeft());
  if (!isEnabled()) {
    fill.setColorAt(0, QColor(0xEE, 0xEE, 0xEE));
    fill.setColorAt(1, QColor(0xD8, 0xD8, 0xD8));
  } else if (isDown()) {
    fill.setColorAt(0, QColor(0xB9, 0xD3, 0xEE));
    fill.setColorAt(1, QColor(0xDA, 0xE8, 0xF7));
  } else if (underMouse()) {
    fill.setColorAt(0, QColor(0xFF, 0xFF, 0xFF));
    fill.setColorAt(0.5, QColor(0xEC, 0xF5, 0xFF));
    fill.setColorAt(1, QColor(0xCF, 0xE4, 0xFA));
  } else {
    fill.setColorAt(0, QColor(0xFD, 0xFE, 0xFF));
    fill.setColorAt(0.5, QColor(0xE9, 0xF1, 0xFA));
    fill.setColorAt(1, QColor(0xD2, 0xE1, 0xF2));
  }
  painter.setPen(QPen(isEnabled() ? QColor(0x6F, 0x95, 0xC0) : QColor(0xAA, 0xAA, 0xAA), 1));
  painter.setBrush(fill);
  painter.drawRoundedRect(box, 4, 4);
  // A highlight along the top edge gives the button its glassy face.
  painter.setPen(QPen(QColor(255, 255, 255, 190), 1));
  painter.drawLine(QPointF(box.left() + 4, box.top() + 1.5), QPointF(box.right() - 4, box.top() + 1.5));
  QColor colour = isEnabled() ? textColour_ : QColor(0x99, 0x99, 0x99);
  const QRect textRect = rect().translated(isDown() ? 1 : 0, isDown() ? 1 : 0);
  DrawKitText(painter, textRect, Qt::AlignCenter, text(), colour, font_);
}

// ---- LabelEx ----

LabelEx::LabelEx(const KitSettings& settings, QWidget* parent)
    : QWidget(parent),
      text_(TextToQString(settings.text)),
      textColour_(ColourFromBgr(settings.textColour)),
      font_(settings.font),
      alignment_(settings.alignment),
      wordWrap_(settings.wordWrap) {
  // The stored hover and pressed colours apply only with mouse colouring,
  // which no label of the program turns on: the colour never changes.
  setFont(KitFont(font_));
  setAttribute(Qt::WA_TranslucentBackground);
}

Text LabelEx::UnitText() const { return QStringToText(text_); }

void LabelEx::SetUnitText(const Text& text) {
  text_ = TextToQString(text);
  update();
}

void LabelEx::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const int flags = KitAlignment(alignment_) | (wordWrap_ ? Qt::TextWordWrap : 0);
  DrawKitText(painter, rect(), flags, text_, textColour_, font_);
}

// ---- EditboxEx ----

QString EditTextToWidget(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
      out += u'\n';
      ++i;
    } else if (c == u'\r') {
      out += kLoneCrPicture;
    } else if (c == u'\n') {
      out += kLoneLfPicture;
    } else {
      out += c;
    }
  }
  return out;
}

QString WidgetTextToEditText(const QString& text) {
  QString out;
  out.reserve(text.size() + 8);
  for (const QChar c : text) {
    if (c == u'\n') {
      out += QStringLiteral("\r\n");
    } else if (c == kLoneCrPicture) {
      out += u'\r';
    } else if (c == kLoneLfPicture) {
      out += u'\n';
    } else {
      out += c;
    }
  }
  return out;
}

EditboxEx::EditboxEx(const KitSettings& settings, QWidget* parent)
    : QPlainTextEdit(parent),
      // Word wrap to the box's width, at a cost in proportion to the text: a
      // server's answer or a paste may hold a run of 100,000 digits.
      layout_(&UseWordWrapLayout(*this)),
      textColour_(ColourFromBgr(settings.textColour)),
      multiLine_(settings.multiLine) {
  setFont(KitFont(settings.font));
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Focus comes from a click (or Tab from another box) only: when the window
  // opens no box has it.
  setFocusPolicy(Qt::ClickFocus);
  setTabChangesFocus(true);
  // The caret's line stays in view however the caret moves; a select-all
  // moves it without telling of a new position, only of a new selection.
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, &QPlainTextEdit::ensureCursorVisible);
  connect(this, &QPlainTextEdit::selectionChanged, this, &QPlainTextEdit::ensureCursorVisible);
  // A moved caret shows at once; the widget repaints only where it would draw
  // the caret itself, which may lie outside the view.
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, &EditboxEx::RestartCaretBlink);
  // A word-wrapped box never scrolls sideways: blanks that hang past the right
  // edge widen the text's layout, but the view stays where the lines begin.
  QScrollBar* sideways = horizontalScrollBar();
  connect(sideways, &QScrollBar::rangeChanged, sideways, [sideways] { sideways->setRange(0, 0); });
  document()->setDocumentMargin(0);
  setReadOnly(settings.disabled);
  // Drawn by the kit: no style frame, a transparent viewport over the painted box.
  setFrameStyle(QFrame::NoFrame);
  setAttribute(Qt::WA_Hover);
  viewport()->setAutoFillBackground(false);
  QPalette colours = palette();
  colours.setColor(QPalette::Base, Qt::transparent);
  colours.setColor(QPalette::Text, textColour_);
  colours.setColor(QPalette::Highlight, QColor(0x3C, 0x88, 0xFF));
  colours.setColor(QPalette::HighlightedText, Qt::white);
  setPalette(colours);
  FitViewport();
  EditboxEx::SetUnitText(settings.text);
}

Text EditboxEx::UnitText() const {
  const QString shown = toPlainText();
  if (shown == writtenShown_) {
    return written_;
  }
  return QStringToText(WidgetTextToEditText(shown));
}

void EditboxEx::SetUnitText(const Text& text) {
  written_ = text.substr(0, text.find('\0'));
  setPlainText(EditTextToWidget(TextToQString(written_)));
  writtenShown_ = toPlainText();
  // A written text shows from its first line, the caret at its start, wherever
  // the view stood before: moving the caret scrolls its line into view.
  moveCursor(QTextCursor::Start);
}

void EditboxEx::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  FitViewport();
}

void EditboxEx::FitViewport() {
  const int line = LaidOutLineHeight(font());
  const int inner = height() - 2 * kEditBorder;
  if (inner >= 2 * line) {
    // A box of several lines shows whole lines from the top.
    layout_->SetLineGap(0);
    unsetCursor();
    setViewportMargins(kEditBorder + 3, kEditBorder + 2, kEditBorder + 2, kEditBorder + 2);
    return;
  }
  // A box too low for two lines shows exactly one, centred: the layout leaves
  // gap pixels free above every line, and the view holds one line with the gap
  // above and below it, so that marks above capitals show whole; painting
  // keeps to that band (ShownLineBand), so nothing of the lines above and
  // below shows. The widget counts a line as shown only when it ends above
  // the view's last pixel row: the view is at least one pixel taller than the line.
  // The whole box answers the mouse as the view does (MouseOnShownLine), and shows the view's pointer.
  setCursor(viewport()->cursor());
  const int gap = std::max(0, (inner - line) / 2);
  layout_->SetLineGap(gap);
  const int view = std::max(2 * gap + line, std::min(inner, line + 1));
  setViewportMargins(kEditBorder + 3, kEditBorder, kEditBorder + 2, kEditBorder + std::max(0, inner - view));
}

bool EditboxEx::ShowsOneLine() const { return layout_->LineGap() > 0; }

QTextLine EditboxEx::ShownLine(qreal* top) const {
  // The line whose band (the line and the gap below it) holds the view's middle.
  const qreal middle = viewport()->height() / 2.0;
  const qreal gap = layout_->LineGap();
  const QPointF offset = contentOffset();
  for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
    const QRectF box = blockBoundingGeometry(block).translated(offset);
    if (box.top() > viewport()->height()) {
      break;
    }
    const QTextLayout* layout = block.layout();
    for (int i = 0; block.isVisible() && i < layout->lineCount(); ++i) {
      const QTextLine line = layout->lineAt(i);
      if (box.top() + line.y() + line.height() + gap > middle) {
        *top = box.top() + line.y();
        return line;
      }
    }
  }
  return {};
}

QRect EditboxEx::ShownLineBand() const {
  // The rows from below the line above (its bottom stands gap pixels above
  // this line's top) to above the line below: the widget paints only the
  // lines that meet the rows it is asked to paint.
  const QRect view = viewport()->rect();
  qreal top = 0;
  const QTextLine line = ShownLine(&top);
  if (!line.isValid()) {
    return view;
  }
  const qreal gap = layout_->LineGap();
  const int first = static_cast<int>(std::floor(top - gap)) + 1;
  const int end = static_cast<int>(std::ceil(top + line.height() + gap)) - 1;
  return QRect(0, first, view.width(), end - first).intersected(view);
}

QPointF EditboxEx::OnShownLine(QPointF inView) const {
  const qreal x = std::clamp<qreal>(inView.x(), 0, viewport()->width() - 1);
  qreal top = 0;
  const QTextLine line = ShownLine(&top);
  if (!line.isValid()) {
    return {x, viewport()->height() / 2.0};
  }
  // Halfway down the line as the widget finds lines under a point: by their natural height.
  return {x, top + line.naturalTextRect().height() / 2};
}

namespace {

// The events that a box one line high moves onto its shown line.
bool IsPointerEvent(const QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::DragLeave:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool EditboxEx::viewportEvent(QEvent* event) {
  if (IsPointerEvent(event) && ShowsOneLine() && PointerOnShownLine(event, QPointF())) {
    return true;
  }
  return QPlainTextEdit::viewportEvent(event);
}

bool EditboxEx::PointerOnShownLine(QEvent* event, QPointF toView) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      MouseOnShownLine(mouse, mouse->position() + toView);
      return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
      auto* drag = static_cast<QDropEvent*>(event);
      DragOnShownLine(drag, drag->position() + toView);
      return true;
    }
    case QEvent::DragLeave:
      dragLeaveEvent(static_cast<QDragLeaveEvent*>(event));
      return true;
    case QEvent::Wheel:
      wheelEvent(static_cast<QWheelEvent*>(event));
      return true;
    case QEvent::ContextMenu: {
      auto* menu = static_cast<QContextMenuEvent*>(event);
      if (menu->reason() == QContextMenuEvent::Keyboard) {
        return false;
      }
      QContextMenuEvent moved(menu->reason(), OnShownLine(menu->pos() + toView).toPoint(), menu->globalPos(),
                              menu->modifiers());
      contextMenuEvent(&moved);
      event->setAccepted(moved.isAccepted());
      return true;
    }
    default:
      return false;
  }
}

qreal EditboxEx::PastEdge(QPointF inView) const {
  const qreal top = -viewport()->y();  // the box's top edge, in the view's coordinates
  const qreal bottom = top + height();
  if (inView.y() < top) {
    return inView.y() - top;
  }
  return inView.y() >= bottom ? inView.y() - bottom + 1 : 0;
}

void EditboxEx::MouseOnShownLine(QMouseEvent* event, QPointF at) {
  // A box one line high shows its line with room above and below it, and the
  // lines above and below lie just outside the view: a press, double click,
  // move or release anywhere in the box acts on the shown line, at the
  // pointer's x, so that the box keeps showing that line. A drag past the top
  // or bottom edge scrolls the box itself, line by line (StepDragPastEdge).
  const bool moveWithLeft = event->type() == QEvent::MouseMove && event->buttons().testFlag(Qt::LeftButton);
  QPointF onLine = OnShownLine(at);
  if (moveWithLeft && pressedOnSelection_) {
    // A press on the selection may start dragging it out of the box; the
    // widget starts that drag by the way the pointer has travelled, in any direction.
    onLine = OnShownLine(pressAt_) + (at - pressAt_);
  }
  dragPointer_ = at;
  if (!moveWithLeft || pressedOnSelection_ || PastEdge(at) == 0) {
    dragPastEdge_.stop();
  } else if (!dragPastEdge_.isActive()) {
    dragPastEdge_.start(100, this);  // the first step after a pause, as in Qt's own edit
  }
  const QPointF shift = onLine - at;
  // Marked as sent by the box, so that the widget leaves scrolling to the box.
  QMouseEvent moved(event->type(), onLine, event->scenePosition() + shift, event->globalPosition() + shift,
                    event->button(), event->buttons(), event->modifiers(), Qt::MouseEventSynthesizedByApplication,
                    event->pointingDevice());
  moved.setTimestamp(event->timestamp());
  const QTextCursor before = textCursor();
  PassMouseOn(&moved);
  event->setAccepted(moved.isAccepted());
  if (event->type() == QEvent::MouseButtonPress) {
    // The widget leaves the selection as it is only when the press may start dragging it.
    const QTextCursor after = textCursor();
    pressedOnSelection_ = event->button() == Qt::LeftButton && before.hasSelection() &&
                          after.anchor() == before.anchor() && after.position() == before.position();
    pressAt_ = at;
  } else if (event->type() == QEvent::MouseButtonRelease) {
    pressedOnSelection_ = false;
  }
}

void EditboxEx::PassMouseOn(QMouseEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      QPlainTextEdit::mousePressEvent(event);
      break;
    case QEvent::MouseButtonDblClick:
      QPlainTextEdit::mouseDoubleClickEvent(event);
      break;
    case QEvent::MouseMove:
      QPlainTextEdit::mouseMoveEvent(event);
      break;
    case QEvent::MouseButtonRelease:
      QPlainTextEdit::mouseReleaseEvent(event);
      break;
    default:
      break;
  }
}

namespace {

// Hands the drag event on to handler as a new event of its kind at another
// point, and gives the handler's answer back to the event.
template <typename Moved, typename Handler>
void PassDropOn(QDropEvent* event, QPoint at, Handler handler) {
  Moved moved(at, event->possibleActions(), event->mimeData(), event->buttons(), event->modifiers());
  handler(&moved);
  event->setDropAction(moved.dropAction());
  event->setAccepted(moved.isAccepted());
}

}  // namespace

void EditboxEx::DragOnShownLine(QDropEvent* event, QPointF at) {
  // Text dragged over the box goes onto the shown line, at the pointer's x;
  // held there, the pointer stays clear of the view's edges, where the widget
  // would scroll.
  const QPoint onLine = OnShownLine(at).toPoint();
  switch (event->type()) {
    case QEvent::DragEnter:
      PassDropOn<QDragEnterEvent>(event, onLine, [this](QDragEnterEvent* e) { QPlainTextEdit::dragEnterEvent(e); });
      break;
    case QEvent::DragMove:
      PassDropOn<QDragMoveEvent>(event, onLine, [this](QDragMoveEvent* e) { QPlainTextEdit::dragMoveEvent(e); });
      break;
    case QEvent::Drop:
      PassDropOn<QDropEvent>(event, onLine, [this](QDropEvent* e) { QPlainTextEdit::dropEvent(e); });
      break;
    default:
      break;
  }
}

void EditboxEx::StepDragPastEdge() {
  // One line further towards the pointer, and the selection's moving end onto
  // the line now shown, at the pointer's x. The pace grows with the distance
  // past the edge, as in Qt's own edit: a line per 100 ms within 7 pixels,
  // then faster by the square of the distance.
  const qreal past = PastEdge(dragPointer_);
  if (!ShowsOneLine() || past == 0 || !QGuiApplication::mouseButtons().testFlag(Qt::LeftButton)) {
    dragPastEdge_.stop();
    return;
  }
  QScrollBar* bar = verticalScrollBar();
  bar->setValue(bar->value() + (past < 0 ? -1 : 1));
  const QPointF onLine = OnShownLine(dragPointer_);
  QMouseEvent move(QEvent::MouseMove, onLine, viewport()->mapTo(window(), onLine), viewport()->mapToGlobal(onLine),
                   Qt::NoButton, Qt::LeftButton, QGuiApplication::keyboardModifiers(),
                   Qt::MouseEventSynthesizedByApplication);
  QPlainTextEdit::mouseMoveEvent(&move);
  const int distance = std::max(7, static_cast<int>(std::abs(past)));
  dragPastEdge_.start(4900 / (distance * distance), this);
}

void EditboxEx::paintEvent(QPaintEvent* event) {
  if (ShowsOneLine()) {
    QPaintEvent band(event->region().intersected(ShownLineBand()));
    QPlainTextEdit::paintEvent(&band);
  } else {
    QPlainTextEdit::paintEvent(event);
  }
  DrawCaretAtEdge();
}

QRect EditboxEx::CaretAtEdge(QPointF* blockOrigin) const {
  if (!hasFocus() || !isEnabled() || (isReadOnly() && !(textInteractionFlags() & Qt::TextSelectableByKeyboard))) {
    return {};
  }
  const QTextCursor cursor = textCursor();
  const QTextBlock block = cursor.block();
  const QTextLayout* layout = block.layout();
  if (!block.isValid() || !layout->preeditAreaText().isEmpty()) {
    return {};
  }
  const QTextLine line = layout->lineForTextPosition(cursor.position() - block.position());
  if (!line.isValid()) {
    return {};
  }
  const QPointF origin = blockBoundingGeometry(block).translated(contentOffset()).topLeft();
  const qreal x = origin.x() + line.cursorToX(cursor.position() - block.position());
  const int width = cursorWidth();
  const int viewWidth = viewport()->width();
  // The widget fills the pixels whose centres its caret covers: it shows the
  // caret itself while one of them lies inside the view.
  if (x <= viewWidth - 0.5 && x + width > 0.5) {
    return {};
  }
  const int left = x < 0 ? 0 : std::max(0, viewWidth - width);
  if (blockOrigin != nullptr) {
    *blockOrigin = origin + QPointF(left - x, 0);
  }
  return QRect(left, static_cast<int>(std::floor(origin.y() + line.y())), width,
               static_cast<int>(std::ceil(line.height())));
}

void EditboxEx::DrawCaretAtEdge() {
  // Blanks hang past the end of a word-wrapped line, and the caret after
  // them would stand outside the box, which never scrolls sideways: it is
  // drawn at the edge instead, as a native word-wrapped box shows it.
  QPointF origin;
  if (!caretOn_ || CaretAtEdge(&origin).isNull()) {
    return;
  }
  const QTextCursor cursor = textCursor();
  const QTextBlock block = cursor.block();
  QPainter painter(viewport());
  painter.setPen(palette().text().color());
  // The widget's own caret, its block moved sideways so that it stands at the edge.
  block.layout()->drawCursor(&painter, origin, cursor.position() - block.position(), cursorWidth());
}

void EditboxEx::RestartCaretBlink() {
  caretOn_ = true;
  const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
  if (hasFocus() && flashTime >= 2) {
    caretBlink_.start(flashTime / 2, this);
  } else {
    caretBlink_.stop();
  }
  viewport()->update();
}

void EditboxEx::timerEvent(QTimerEvent* event) {
  if (event->timerId() == dragPastEdge_.timerId()) {
    StepDragPastEdge();
    return;
  }
  if (event->timerId() != caretBlink_.timerId()) {
    QPlainTextEdit::timerEvent(event);
    return;
  }
  caretOn_ = !caretOn_;
  const QRect edge = CaretAtEdge();
  if (!edge.isNull()) {
    viewport()->update(edge);
  }
}

QMimeData* EditboxEx::createMimeDataFromSelection() const {
  // The selected characters as they stand: the document's plain text would
  // turn no-break spaces into blanks and line separators into line breaks.
  QString text = textCursor().selectedText();
  text.replace(QChar::ParagraphSeparator, u'\n');
  auto* copied = new QMimeData;
  copied->setText(text);
  return copied;
}

bool EditboxEx::focusNextPrevChild(bool next) {
  // Tab never goes into the text: it moves the focus to the next (Shift+Tab:
  // the previous) shown, enabled edit box of the window, or stays where it is.
  // The boxes take no focus by Tab themselves, so that none has it when the
  // window opens; the search goes along the window's focus chain by hand.
  for (QWidget* w = next ? nextInFocusChain() : previousInFocusChain(); w != nullptr && w != this;
       w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
    if (dynamic_cast<EditboxEx*>(w) != nullptr && w->window() == window() && w->isVisible() && w->isEnabled()) {
      w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
  }
  return true;
}

bool EditboxEx::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::Paint: {
      // The box itself: the viewport inside it draws only the text.
      QPainter painter(this);
      painter.setRenderHint(QPainter::Antialiasing);
      const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
      const bool focused = hasFocus();
      const bool hovered = underMouse();
      painter.setBrush(focused ? QColor(Qt::white) : QColor(255, 255, 255, 238));
      painter.setPen(QPen(focused   ? QColor(0x2F, 0x6F, 0xC4)
                          : hovered ? QColor(0x5F, 0x93, 0xCF)
                                    : QColor(0x8F, 0xAF, 0xD3),
                          kEditBorder));
      painter.drawRoundedRect(box, 3, 3);
      if (focused) {
        // A soft inner ring marks the box that takes the typing.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(0x3C, 0x88, 0xFF, 60), 1));
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 2, 2);
      }
      return true;
    }
    case QEvent::FocusIn:
    case QEvent::FocusOut:
      RestartCaretBlink();
      update();
      break;
    case QEvent::Enter:
    case QEvent::Leave:
      update();
      break;
    case QEvent::Hide:
      dragPastEdge_.stop();
      break;
    default:
      // The border and the padding around the view answer the pointer as the view does.
      if (IsPointerEvent(event) && ShowsOneLine() && PointerOnShownLine(event, -QPointF(viewport()->pos()))) {
        return true;
      }
      break;
  }
  return QPlainTextEdit::event(event);
}

void EditboxEx::keyPressEvent(QKeyEvent* event) {
  const bool lineBreak = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (event->modifiers().testFlag(Qt::AltModifier) && (lineBreak || !event->text().isEmpty())) {
    // A chord with Alt is a command, never typing (Alt+Tab and Alt+Enter among
    // them): it goes on to whoever handles it, and the text stays as it is.
    event->ignore();
    return;
  }
  if (lineBreak) {
    // One line break at the caret, also with Shift or Ctrl (it reads back as
    // "\r\n"); a single-line box takes no line break.
    if (multiLine_ && !isReadOnly()) {
      insertPlainText(QStringLiteral("\n"));
    }
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

}  // namespace lantrel
