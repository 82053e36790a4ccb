// Private to the platform layer and its tests: Qt's own texts (the edit
// boxes' right-click menu, standard buttons) in the user's language.
#pragma once

#include <QLocale>

namespace lantrel {

// Installs Qt's translations ("qtbase") for the locale's languages from Qt's
// translations folder, in place of any installed before. Where there is none
// for them, Qt's texts stay English.
void LoadQtTranslations(const QLocale& locale);

}  // namespace lantrel
