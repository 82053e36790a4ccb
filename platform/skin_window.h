// Private to the platform layer and its tests: the skinned top-level window
// (frame, title bar with image and title, minimise, maximise/restore and
// close buttons, moving and resizing by mouse) and the painting and the
// title-bar move it shares with the kit's message box.
#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include "platform/form_data.h"

namespace lantrel {

inline constexpr int kTitleBarHeight = 28;
inline constexpr int kSizingZone = 5;

// The kit's 64 x 64 title-bar image.
const QImage& SkinTitleImage();

// Paints the skin: background, frame and title bar with image and title.
void PaintSkin(QPainter& painter, const QRect& rect, const QString& title, const QColor& titleColour,
               const FontRecord& titleFont);

// The move by a press-and-drag on a top-level window's title bar (the band of
// kTitleBarHeight at its top), shared by the skinned window and the message box.
class TitleBarDrag {
 public:
  explicit TitleBarDrag(QWidget* window) : window_(window) {}
  // Starts a move at a left press in the title bar, else ends any; returns whether it started one.
  bool Press(const QMouseEvent* event);
  // Moves the window by the pointer's travel since the press; returns whether a move is under way.
  bool Move(const QMouseEvent* event);
  // Ends the move (the button released).
  void Stop() { moving_ = false; }
  [[nodiscard]] bool Moving() const { return moving_; }

 private:
  QWidget* window_;
  bool moving_ = false;
  QPoint pressGlobal_;
  QPoint pressPos_;
};

class SkinTitleButton : public QAbstractButton {
 public:
  enum class Glyph { kMinimise, kMaximise, kRestore, kClose };
  SkinTitleButton(Glyph glyph, QWidget* parent);
  void SetGlyph(Glyph glyph);
  [[nodiscard]] Glyph CurrentGlyph() const { return glyph_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Glyph glyph_;
};

// A frameless top-level window. Plain until ApplySkin; then the skin draws
// the whole window. Closing it always succeeds and emits Closed.
class SkinnedWindow : public QWidget {
  Q_OBJECT

 public:
  explicit SkinnedWindow(QWidget* parent = nullptr);
  ~SkinnedWindow() override;

  // Takes over the drawing: title, title colour and font, window opacity.
  void ApplySkin(const KitSettings& settings);
  [[nodiscard]] bool Skinned() const { return skinned_; }
  [[nodiscard]] QString SkinTitle() const { return title_; }
  [[nodiscard]] QColor SkinTitleColour() const { return titleColour_; }

  // The maximise button's action: maximised <-> normal size and place.
  void ToggleMaximised();

  SkinTitleButton* MinimiseButton() const { return minimise_; }
  SkinTitleButton* MaximiseButton() const { return maximise_; }
  SkinTitleButton* CloseButton() const { return close_; }

 signals:
  void Closed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  // Which edges a point lies on (Qt::Edges), or none.
  Qt::Edges EdgesAt(const QPoint& pos) const;
  void PlaceTitleButtons();
  void UpdateCursor(const QPoint& pos);
  // The focus memory: the unit of this window that took the focus last, given
  // the focus back whenever the window is active and enabled again.
  void RememberFocus(QWidget* now);
  void RestoreFocus();

  bool skinned_ = false;
  QString title_;
  QColor titleColour_;
  FontRecord titleFont_;
  SkinTitleButton* minimise_ = nullptr;
  SkinTitleButton* maximise_ = nullptr;
  SkinTitleButton* close_ = nullptr;

  TitleBarDrag titleDrag_{this};
  // The edges being dragged; none when no resize is under way.
  Qt::Edges resizeEdges_;
  QPoint pressGlobal_;
  QRect pressGeometry_;
  QPointer<QWidget> rememberedFocus_;
  QMetaObject::Connection focusTracking_;
};

}  // namespace lantrel
