#include "platform/skin_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QWindow>
#include <algorithm>

#include "platform/qt_text.h"
#include "platform/skin_controls.h"

namespace lantrel {
namespace {

constexpr int kButtonWidth = 26;
constexpr int kButtonHeight = 20;
constexpr int kMinimumWidth = 120;
constexpr int kMinimumHeight = kTitleBarHeight + 16;

QImage DrawTitleImage() {
  QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // A rounded tile in the skin's blue, lit from the top left.
  QLinearGradient tile(0, 0, 64, 64);
  tile.setColorAt(0, QColor(0x5A, 0xA9, 0xF5));
  tile.setColorAt(1, QColor(0x1C, 0x4F, 0xA0));
  p.setPen(QPen(QColor(0x12, 0x38, 0x75), 2));
  p.setBrush(tile);
  p.drawRoundedRect(QRectF(3, 3, 58, 58), 14, 14);
  QRadialGradient shine(20, 14, 34);
  shine.setColorAt(0, QColor(255, 255, 255, 120));
  shine.setColorAt(1, QColor(255, 255, 255, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(shine);
  p.drawRoundedRect(QRectF(4, 4, 56, 56), 13, 13);
  // A beamed pair of notes: the song, and the link that joins them.
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(12, 40, 15, 11));
  p.drawEllipse(QRectF(35, 35, 15, 11));
  p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(25, 45), QPointF(25, 17));
  p.drawLine(QPointF(48, 40), QPointF(48, 12));
  QPainterPath beam;
  beam.moveTo(25, 17);
  beam.lineTo(48, 12);
  beam.lineTo(48, 20);
  beam.lineTo(25, 25);
  beam.closeSubpath();
  p.setPen(Qt::NoPen);
  p.drawPath(beam);
  return image;
}

}  // namespace

const QImage& SkinTitleImage() {
  static const QImage image = DrawTitleImage();
  return image;
}

void PaintSkin(QPainter& painter, const QRect& rect, const QString& title, const QColor& titleColour,
               const FontRecord& titleFont) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // Body: a cool, light gradient with a faint sheen at the top.
  QLinearGradient body(rect.topLeft(), rect.bottomLeft());
  body.setColorAt(0, QColor(0xF7, 0xFA, 0xFE));
  body.setColorAt(1, QColor(0xDC, 0xE8, 0xF6));
  painter.fillRect(rect, body);

  // Title bar.
  const QRect bar(rect.left(), rect.top(), rect.width(), kTitleBarHeight);
  QLinearGradient barFill(bar.topLeft(), bar.bottomLeft());
  barFill.setColorAt(0, QColor(0xFF, 0xFF, 0xFF));
  barFill.setColorAt(0.45, QColor(0xE4, 0xEF, 0xFB));
  barFill.setColorAt(1, QColor(0xC3, 0xD9, 0xF2));
  painter.fillRect(bar, barFill);
  painter.setPen(QColor(0x9D, 0xBC, 0xE0));
  painter.drawLine(bar.bottomLeft(), bar.bottomRight());

  // Image and title.
  const int imageSize = kTitleBarHeight - 8;
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRect(bar.left() + 6, bar.top() + 4, imageSize, imageSize), SkinTitleImage());
  const QRect titleRect(bar.left() + 6 + imageSize + 6, bar.top(), bar.width() - (3 * kButtonWidth + 40), bar.height());
  DrawKitText(painter, titleRect, Qt::AlignLeft | Qt::AlignVCenter, title, titleColour, titleFont);

  // Frame: a dark outer line and a light inner one.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QColor(0x3E, 0x6A, 0xA3));
  painter.drawRect(rect.adjusted(0, 0, -1, -1));
  painter.setPen(QColor(255, 255, 255, 170));
  painter.drawRect(rect.adjusted(1, 1, -2, -2));
  painter.restore();
}

// ---- TitleBarDrag ----

bool TitleBarDrag::Press(const QMouseEvent* event) {
  moving_ = event->button() == Qt::LeftButton && event->position().y() < kTitleBarHeight;
  pressGlobal_ = event->globalPosition().toPoint();
  pressPos_ = window_->pos();
  return moving_;
}

bool TitleBarDrag::Move(const QMouseEvent* event) {
  if (moving_) {
    window_->move(pressPos_ + event->globalPosition().toPoint() - pressGlobal_);
  }
  return moving_;
}

// ---- SkinTitleButton ----

SkinTitleButton::SkinTitleButton(Glyph glyph, QWidget* parent) : QAbstractButton(parent), glyph_(glyph) {
  setFocusPolicy(Qt::NoFocus);
  setFixedSize(kButtonWidth, kButtonHeight);
  // Repainted as the mouse enters and leaves: the button lights up under it.
  setAttribute(Qt::WA_Hover);
}

void SkinTitleButton::SetGlyph(Glyph glyph) {
  glyph_ = glyph;
  update();
}

void SkinTitleButton::paintEvent(QPaintEvent* /*event*/) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const bool close = glyph_ == Glyph::kClose;
  const bool lit = underMouse() || isDown();
  if (lit) {
    QColor fill = close ? QColor(0xE0, 0x3C, 0x31) : QColor(0xFF, 0xFF, 0xFF, 200);
    if (isDown()) fill = close ? QColor(0xB0, 0x24, 0x1C) : QColor(0xB5, 0xCE, 0xEC);
    p.setPen(close ? fill.darker(120) : QColor(0x8F, 0xAF, 0xD3));
    p.setBrush(fill);
    p.drawRoundedRect(box, 3, 3);
  }
  const QColor ink = close && lit ? QColor(Qt::white) : QColor(0x2A, 0x4B, 0x7A);
  p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  const QPointF c = box.center();
  switch (glyph_) {
    case Glyph::kMinimise:
      p.drawLine(QPointF(c.x() - 5, c.y() + 4), QPointF(c.x() + 5, c.y() + 4));
      break;
    case Glyph::kMaximise:
      p.drawRect(QRectF(c.x() - 5, c.y() - 5, 10, 9));
      p.drawLine(QPointF(c.x() - 5, c.y() - 3.5), QPointF(c.x() + 5, c.y() - 3.5));
      break;
    case Glyph::kRestore:
      p.drawRect(QRectF(c.x() - 5, c.y() - 2, 8, 7));
      p.drawPolyline(
          QPolygonF({QPointF(c.x() - 2, c.y() - 2), QPointF(c.x() - 2, c.y() - 5), QPointF(c.x() + 6, c.y() - 5),
                     QPointF(c.x() + 6, c.y() + 2), QPointF(c.x() + 3, c.y() + 2)}));
      break;
    case Glyph::kClose:
      p.drawLine(QPointF(c.x() - 4.5, c.y() - 4.5), QPointF(c.x() + 4.5, c.y() + 4.5));
      p.drawLine(QPointF(c.x() + 4.5, c.y() - 4.5), QPointF(c.x() - 4.5, c.y() + 4.5));
      break;
  }
}

// ---- SkinnedWindow ----

SkinnedWindow::SkinnedWindow(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
  setMouseTracking(true);
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  // Nothing takes the focus when the window opens: typing before the first
  // click reaches no edit box.
  setFocusPolicy(Qt::NoFocus);
  focusTracking_ =
      connect(qApp, &QApplication::focusChanged, this, [this](QWidget* /*old*/, QWidget* now) { RememberFocus(now); });
}

SkinnedWindow::~SkinnedWindow() {
  // QWidget's own destructor still moves the focus about; this part of the
  // window is gone by then.
  disconnect(focusTracking_);
}

void SkinnedWindow::ApplySkin(const KitSettings& settings) {
  skinned_ = true;
  title_ = TextToQString(settings.text);
  titleColour_ = ColourFromBgr(settings.textColour);
  titleFont_ = settings.font;
  // The task bar shows the skin's title where the window has no system title of its own.
  if (windowTitle().isEmpty()) {
    setWindowTitle(title_);
  }
  setWindowIcon(QIcon(QPixmap::fromImage(SkinTitleImage())));
  setWindowOpacity(std::clamp(settings.windowOpacity, 0, 255) / 255.0);
  if (minimise_ == nullptr) {
    minimise_ = new SkinTitleButton(SkinTitleButton::Glyph::kMinimise, this);
    maximise_ = new SkinTitleButton(SkinTitleButton::Glyph::kMaximise, this);
    close_ = new SkinTitleButton(SkinTitleButton::Glyph::kClose, this);
    minimise_->setObjectName(QStringLiteral("minimiseButton"));
    maximise_->setObjectName(QStringLiteral("maximiseButton"));
    close_->setObjectName(QStringLiteral("closeButton"));
    minimise_->setToolTip(QStringLiteral("最小化"));
    maximise_->setToolTip(QStringLiteral("最大化"));
    close_->setToolTip(QStringLiteral("关闭"));
    connect(minimise_, &QAbstractButton::clicked, this, &QWidget::showMinimized);
    connect(maximise_, &QAbstractButton::clicked, this, &SkinnedWindow::ToggleMaximised);
    connect(close_, &QAbstractButton::clicked, this, &QWidget::close);
  }
  PlaceTitleButtons();
  update();
}

void SkinnedWindow::ToggleMaximised() {
  if (isMaximized()) {
    showNormal();
  } else {
    showMaximized();
  }
}

void SkinnedWindow::PlaceTitleButtons() {
  if (close_ == nullptr) {
    return;
  }
  const int top = (kTitleBarHeight - kButtonHeight) / 2;
  const int right = width() - 5;
  close_->move(right - kButtonWidth, top);
  maximise_->move(right - 2 * kButtonWidth - 2, top);
  minimise_->move(right - 3 * kButtonWidth - 4, top);
  // Above every unit, which is created later.
  close_->raise();
  maximise_->raise();
  minimise_->raise();
}

void SkinnedWindow::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  if (!skinned_) {
    painter.fillRect(rect(), palette().window());
    return;
  }
  PaintSkin(painter, rect(), title_, titleColour_, titleFont_);
}

void SkinnedWindow::resizeEvent(QResizeEvent* event) {
  PlaceTitleButtons();
  QWidget::resizeEvent(event);
}

void SkinnedWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::WindowStateChange && maximise_ != nullptr) {
    maximise_->SetGlyph(isMaximized() ? SkinTitleButton::Glyph::kRestore : SkinTitleButton::Glyph::kMaximise);
    maximise_->setToolTip(isMaximized() ? QStringLiteral("还原") : QStringLiteral("最大化"));
    PlaceTitleButtons();
  } else if (event->type() == QEvent::ActivationChange || event->type() == QEvent::EnabledChange) {
    // Active again, or enabled again while active (after a modal box): the
    // unit that had the focus last takes it back.
    RestoreFocus();
  }
  QWidget::changeEvent(event);
}

void SkinnedWindow::RememberFocus(QWidget* now) {
  // Only a unit that takes the focus counts; a focus that merely goes away
  // (the window deactivated, or disabled by a modal box, which clears it
  // before the window is even deactivated) leaves the memory as it was.
  if (now != nullptr && now != this && now->window() == this) {
    rememberedFocus_ = now;
  }
}

void SkinnedWindow::RestoreFocus() {
  QWidget* remembered = rememberedFocus_.data();
  // A unit of a disabled window is itself disabled: the window's state needs no test of its own.
  if (remembered == nullptr || !isActiveWindow() || !remembered->isVisible() || !remembered->isEnabled() ||
      remembered->hasFocus()) {
    return;
  }
  remembered->setFocus(Qt::ActiveWindowFocusReason);
}

void SkinnedWindow::closeEvent(QCloseEvent* event) {
  // No closing event of the window is bound to a handler, so a close is never refused.
  event->accept();
  emit Closed();
}

Qt::Edges SkinnedWindow::EdgesAt(const QPoint& pos) const {
  Qt::Edges edges;
  if (!skinned_ || isMaximized()) {
    return edges;
  }
  if (pos.x() < kSizingZone) edges |= Qt::LeftEdge;
  if (pos.x() >= width() - kSizingZone) edges |= Qt::RightEdge;
  if (pos.y() < kSizingZone) edges |= Qt::TopEdge;
  if (pos.y() >= height() - kSizingZone) edges |= Qt::BottomEdge;
  return edges;
}

void SkinnedWindow::UpdateCursor(const QPoint& pos) {
  const Qt::Edges edges = EdgesAt(pos);
  const bool horizontal = (edges & (Qt::LeftEdge | Qt::RightEdge)) != 0;
  const bool vertical = (edges & (Qt::TopEdge | Qt::BottomEdge)) != 0;
  if (horizontal && vertical) {
    const bool mainDiagonal = edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge);
    setCursor(mainDiagonal ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
  } else if (horizontal) {
    setCursor(Qt::SizeHorCursor);
  } else if (vertical) {
    setCursor(Qt::SizeVerCursor);
  } else {
    unsetCursor();
  }
}

void SkinnedWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !skinned_ || isMaximized()) {
    QWidget::mousePressEvent(event);
    return;
  }
  // An edge resizes, even inside the title bar; the rest of the title bar moves.
  resizeEdges_ = EdgesAt(event->position().toPoint());
  if (resizeEdges_ != Qt::Edges()) {
    titleDrag_.Stop();
  } else {
    titleDrag_.Press(event);
  }
  pressGlobal_ = event->globalPosition().toPoint();
  pressGeometry_ = geometry();
  event->accept();
}

void SkinnedWindow::mouseMoveEvent(QMouseEvent* event) {
  if (isMaximized() || (resizeEdges_ == Qt::Edges() && !titleDrag_.Moving())) {
    UpdateCursor(event->position().toPoint());
    QWidget::mouseMoveEvent(event);
    return;
  }
  if (!titleDrag_.Move(event)) {
    const QPoint delta = event->globalPosition().toPoint() - pressGlobal_;
    QRect g = pressGeometry_;
    const int minW = minimumWidth();
    const int minH = minimumHeight();
    if (resizeEdges_ & Qt::LeftEdge) g.setLeft(std::min(g.left() + delta.x(), g.right() - minW + 1));
    if (resizeEdges_ & Qt::RightEdge) g.setRight(std::max(g.right() + delta.x(), g.left() + minW - 1));
    if (resizeEdges_ & Qt::TopEdge) g.setTop(std::min(g.top() + delta.y(), g.bottom() - minH + 1));
    if (resizeEdges_ & Qt::BottomEdge) g.setBottom(std::max(g.bottom() + delta.y(), g.top() + minH - 1));
    setGeometry(g);
  }
  event->accept();
}

void SkinnedWindow::mouseReleaseEvent(QMouseEvent* event) {
  titleDrag_.Stop();
  resizeEdges_ = Qt::Edges();
  QWidget::mouseReleaseEvent(event);
}

void SkinnedWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  // A double click has no meaning of its own here; it must not start a drag.
  titleDrag_.Stop();
  resizeEdges_ = Qt::Edges();
  event->accept();
}

}  // namespace lantrel
