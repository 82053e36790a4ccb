/*
 * Builds and runs the kit's modal message box. SkinnedMessageBox converts the texts and builds a
 * frameless MessageBoxDialog. It disables the other visible, enabled top-level windows, runs the
 * dialog's event loop, then re-enables them and reactivates the window that was active before. The
 * dialog sizes itself from the message's font metrics, lays out a label, one button per caption
 * and a close glyph, and paints with the shared skin. A QTimer drives the title's countdown, and
 * every ending passes through done, which stops it.
 */
#include "platform/skinned_message_box.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "platform/qt_text.h"
#include "platform/skin_controls.h"
#include "platform/skin_window.h"

namespace lantrel {
namespace {

constexpr int kDefaultTickMs = 1000;
// The tick's real-time interval; each tick still takes 1000 ms off the countdown, so a shorter
// interval only makes the same countdown finish sooner.
int g_tickMs = kDefaultTickMs;

// The kit's defaults for what the caller does not set.
constexpr std::uint32_t kTitleColour = 0x00603000;  // dark blue
constexpr std::uint32_t kMessageColour = 0x00402010;
constexpr std::uint32_t kButtonColour = 0x00C06000;

// The remaining time in seconds, without a decimal point when whole.
QString Seconds(std::int64_t remainingMs) {
  // 30000 gives "30"; 2500 is not whole and gives "2.5" through the 'g' format with 12 significant
  // digits.
  if (remainingMs % 1000 == 0) {
    return QString::number(remainingMs / 1000);
  }
  return QString::number(static_cast<double>(remainingMs) / 1000.0, 'g', 12);
}

class MessageBoxDialog : public QDialog {
 public:
  MessageBoxDialog(const QString& title, const QString& message, const TextArray& buttons, std::int64_t countdownMs)
      : QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint), baseTitle_(title), remainingMs_(countdownMs) {
    setObjectName(QStringLiteral("lantrelMessageBox"));
    setModal(true);
    setWindowModality(Qt::ApplicationModal);
    setWindowIcon(QIcon(QPixmap::fromImage(SkinTitleImage())));

    const FontRecord messageFont = KitFont(6);
    const QFontMetrics metrics(KitFont(messageFont));
    // Only the first line sets the width, clamped to 220..560; a 700 px first line gives 560, and
    // longer lines wrap inside it.
    const int textWidth = std::clamp(metrics.horizontalAdvance(message.section(u'\n', 0, 0)), 220, 560);
    const QRect textBounds = metrics.boundingRect(QRect(0, 0, textWidth + 8, 2000), Qt::TextWordWrap, message);
    constexpr int kPadding = 18;
    constexpr int kButtonHeight = 26;
    // 8 px of slack plus padding on both sides, never under 300: a 220 px text gives 264, raised
    // to 300.
    const int width = std::max(textWidth + 8 + 2 * kPadding, 300);
    // A 40 px text block gives 28 + 18 + 40 + 18 + 26 + 14 = 144.
    const int height = kTitleBarHeight + kPadding + textBounds.height() + kPadding + kButtonHeight + 14;
    setFixedSize(width, height);

    KitSettings labelSettings;
    labelSettings.text = QStringToText(message);
    labelSettings.textColour = kMessageColour;
    labelSettings.font = messageFont;
    labelSettings.alignment = 1;  // left, vertically centred
    labelSettings.wordWrap = true;
    auto* label = new LabelEx(labelSettings, this);
    label->setObjectName(QStringLiteral("message"));
    label->setGeometry(kPadding, kTitleBarHeight + kPadding - 4, width - 2 * kPadding, textBounds.height() + 8);

    const auto count = static_cast<int>(std::max<std::int64_t>(buttons.Count(), 0));
    constexpr int kButtonWidth = 84;
    constexpr int kGap = 10;
    // Centres the row of buttons: two buttons in a 300 px box take 2 × 84 + 10 = 178, so the first
    // starts at (300 - 178) / 2 = 61.
    int left = (width - (count * kButtonWidth + (count - 1) * kGap)) / 2;
    for (int i = 1; i <= count; ++i) {
      KitSettings buttonSettings;
      buttonSettings.text = buttons.At(i);
      buttonSettings.textColour = kButtonColour;
      buttonSettings.font = KitFont(6);
      auto* button = new ButtonEx(buttonSettings, this);
      button->setObjectName(QStringLiteral("button%1").arg(i));
      button->setGeometry(left, height - kButtonHeight - 12, kButtonWidth, kButtonHeight);
      // The result is the same 1-based number that buttons.At(i) used for the caption.
      connect(button, &QAbstractButton::clicked, this, [this, i] { done(i); });
      if (i == 1) {
        // Enter and Space click this button in keyPressEvent.
        firstButton_ = button;
      }
      left += kButtonWidth + kGap;
    }

    auto* close = new SkinTitleButton(SkinTitleButton::Glyph::kClose, this);
    close->setObjectName(QStringLiteral("closeButton"));
    // Right-aligned 5 px from the edge and centred vertically in the title bar.
    close->move(width - 5 - close->width(), (kTitleBarHeight - close->height()) / 2);
    connect(close, &QAbstractButton::clicked, this, [this] { done(kMessageBoxClosedWithoutButton); });

    // Without a positive countdown no timer runs, so the title stays plain and the box never
    // closes itself.
    if (remainingMs_ > 0) {
      connect(&timer_, &QTimer::timeout, this, &MessageBoxDialog::Tick);
      timer_.start(g_tickMs);
    }
    ShowTitle();

    // Centres on the primary screen; with no primary screen the dialog keeps its default position.
    if (const QScreen* screen = QGuiApplication::primaryScreen(); screen != nullptr) {
      const QRect area = screen->geometry();
      move(area.left() + (area.width() - width) / 2, area.top() + (area.height() - height) / 2);
    }
  }

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    PaintSkin(painter, rect(), windowTitle(), ColourFromBgr(kTitleColour), KitFont(6));
  }

  // Enter and Space press the first button, as a click does; Esc closes the
  // box without a button (the dialog's own handling).
  void keyPressEvent(QKeyEvent* event) override {
    const int key = event->key();
    const bool pressKey = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    // Dropping the keypad flag lets the keypad's Enter count as an unmodified press.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (pressKey && modifiers == Qt::NoModifier && firstButton_ != nullptr) {
      // Repeats are swallowed without clicking again, so holding the key presses the button once.
      if (!event->isAutoRepeat()) {
        firstButton_->click();
      }
      event->accept();
      return;
    }
    QDialog::keyPressEvent(event);
  }

  // A press-and-drag on the title bar moves the box; anywhere else it does not.
  void mousePressEvent(QMouseEvent* event) override {
    if (!titleDrag_.Press(event)) {
      QDialog::mousePressEvent(event);
    }
  }

  void mouseMoveEvent(QMouseEvent* event) override {
    if (!titleDrag_.Move(event)) {
      QDialog::mouseMoveEvent(event);
    }
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    titleDrag_.Stop();
    QDialog::mouseReleaseEvent(event);
  }

  // Buttons, the close glyph, the countdown and Esc (whose reject ends here with
  // QDialog::Rejected, 0) all pass through this override, so the timer stops before exec returns.
  void done(int result) override {
    timer_.stop();
    QDialog::done(result);
  }

 private:
  void ShowTitle() {
    if (remainingMs_ > 0) {
      setWindowTitle(baseTitle_ + QStringLiteral("  (") + Seconds(remainingMs_) + QStringLiteral("秒)"));
    } else {
      setWindowTitle(baseTitle_);
    }
    update();
  }

  void Tick() {
    // A 2500 ms countdown shows 1.5 and then 0.5, and on the third tick drops to -500 and closes.
    remainingMs_ -= 1000;
    if (remainingMs_ >= 1) {
      ShowTitle();
      return;
    }
    done(kMessageBoxClosedWithoutButton);
  }

  QString baseTitle_;
  std::int64_t remainingMs_;
  QTimer timer_;
  ButtonEx* firstButton_ = nullptr;
  TitleBarDrag titleDrag_{this};
};

}  // namespace

int SkinnedMessageBox(const Text& title, const Text& message, const TextArray& buttons, std::int64_t countdownMs) {
  // Without an application no dialog can be built, so the call returns at once as if closed
  // without a button.
  if (QApplication::instance() == nullptr) {
    return kMessageBoxClosedWithoutButton;
  }
  // "\r\n" breaks the line.
  const QString text = TextToQString(message).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  MessageBoxDialog box(TextToQString(title), text, buttons, countdownMs);
  // Where no window manager hands the activation back, the keyboard would be
  // left with no window once the box has gone: the box gives it back itself.
  const QPointer<QWidget> wasActive = QApplication::activeWindow();
  // The other top-level windows take no input while the box is open, and get
  // it back however it closes.
  std::vector<QPointer<QWidget>> disabled;
  // QPointer lets a window deleted while the box is open be skipped instead of re-enabled.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window != &box && window->isVisible() && window->isEnabled()) {
      window->setEnabled(false);
      disabled.emplace_back(window);
    }
  }
  // Runs a nested event loop until done is called.
  const int result = box.exec();
  for (const QPointer<QWidget>& window : disabled) {
    if (window != nullptr) {
      window->setEnabled(true);
    }
  }
  if (QWidget* window = wasActive.data(); window != nullptr && window->isVisible() && window->isEnabled()) {
    window->activateWindow();
  }
  return result;
}

void SetMessageBoxTickInterval(int milliseconds) { g_tickMs = milliseconds > 0 ? milliseconds : kDefaultTickMs; }

}  // namespace lantrel
