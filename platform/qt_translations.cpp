/*
 * Replaces Qt's own translator with one loaded for a locale, keeping the installed one in a
 * guarded static pointer so that the next call removes and deletes it first.
 */
#include "platform/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>
#include <memory>

namespace lantrel {

void LoadQtTranslations(const QLocale& locale) {
  // Owned by the application object; the pointer goes null with it.
  static QPointer<QTranslator> installed;
  if (installed != nullptr) {
    QCoreApplication::removeTranslator(installed);
    delete installed.data();
  }
  auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
  if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    // The unique pointer deletes the unused translator here; the earlier one is already removed,
    // so Qt's texts fall back to English.
    return;
  }
  installed = translator.release();
  QCoreApplication::installTranslator(installed);
}

}  // namespace lantrel
