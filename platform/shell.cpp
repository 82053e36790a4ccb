#include "platform/shell.h"

#include <QDesktopServices>
#include <QUrl>
#include <utility>

#include "platform/qt_text.h"

namespace lantrel {
namespace {

std::function<void(const Text&)>& Opener() {
  static std::function<void(const Text&)> opener;
  return opener;
}

}  // namespace

void OpenUrl(const Text& address) {
  if (const auto& opener = Opener()) {
    opener(address);
    return;
  }
  // The desktop's default handler (xdg-open); its result is not reported.
  QDesktopServices::openUrl(QUrl(TextToQString(address)));
}

void SetUrlOpener(std::function<void(const Text&)> opener) { Opener() = std::move(opener); }

}  // namespace lantrel
