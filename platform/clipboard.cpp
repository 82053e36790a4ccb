#include "platform/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <utility>

#include "platform/qt_text.h"

namespace lantrel {
namespace {

std::function<bool(const Text&)>& Backend() {
  static std::function<bool(const Text&)> backend;
  return backend;
}

bool SetSystemClipboardText(const Text& text) {
  // Only a GUI application has a clipboard.
  QClipboard* clipboard =
      qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr ? QGuiApplication::clipboard() : nullptr;
  if (clipboard == nullptr) {
    return false;
  }
  // setText replaces whatever the clipboard held, an empty text included.
  clipboard->setText(TextToQString(text));
  return true;
}

}  // namespace

bool SetClipboardText(const Text& text) {
  if (const auto& backend = Backend()) {
    return backend(text);
  }
  return SetSystemClipboardText(text);
}

void SetClipboardBackend(std::function<bool(const Text&)> backend) { Backend() = std::move(backend); }

}  // namespace lantrel
