// The edit boxes' right-click menu in the user's language: Qt's own texts,
// translated for the system's language at start, English where there is no
// translation. The process runs on a Chinese desktop (LANG=zh_CN.UTF-8).
#include <gtest/gtest.h>

#include <QFile>
#include <QLibraryInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "app/start_window.h"
#include "platform/qt_translations.h"
#include "platform/skin_controls.h"
#include "test_support/gui.h"

namespace lantrel {
namespace {

// The system's language for this whole process, in place before Qt first reads it.
[[maybe_unused]] const bool kChineseDesktop = [] {
  setenv("LANG", "zh_CN.UTF-8", 1);
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"}) unsetenv(name);
  return true;
}();

// Qt's own Chinese texts: its translation writes undo as 撤消, a variant of 撤销.
constexpr const char* kChineseMenu = "撤消|重做|剪切|复制|粘贴|删除|全选";
constexpr const char* kEnglishMenu = "Undo|Redo|Cut|Copy|Paste|Delete|Select All";

bool ChineseTranslationsInstalled() {
  return QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_zh_CN.qm"));
}

// Right-clicks the box, through its window as the system delivers a click,
// and reads the menu that opens as the user reads it: each entry without its
// shortcut key and its underlined letter, one after another.
QString EditMenuOf(QPlainTextEdit* edit) {
  const QPoint at = edit->viewport()->mapTo(edit->window(), edit->viewport()->rect().center());
  QTest::mouseClick(edit->window()->windowHandle(), Qt::RightButton, {}, at);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  if (menu == nullptr) return QStringLiteral("(no menu)");
  static const QRegularExpression mnemonic(QStringLiteral("\\(&.\\)|&"));
  QStringList entries;
  for (const QAction* action : menu->actions()) {
    if (!action->isSeparator()) entries << action->text().section(u'\t', 0, 0).remove(mnemonic);
  }
  menu->close();
  return entries.join(u'|');
}

TEST(EditMenuLanguageTest, OnAChineseDesktopTheEditBoxesMenuReadsChinese) {
  if (!ChineseTranslationsInstalled()) {
    GTEST_SKIP() << "Qt's Chinese translations are not installed (Debian: qt6-translations-l10n)";
  }
  test::StartRuntime(ProgramFormData());
  LoadStartWindow(StartWindow);
  SkinnedWindow* window = ProgramWindowWidget(StartWindow);
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  for (const UnitId box : {SongNumberEdit, LinkEdit}) {
    EXPECT_EQ(EditMenuOf(static_cast<QPlainTextEdit*>(UnitWidget(StartWindow, box))).toStdString(), kChineseMenu)
        << box;
  }
  test::CloseWindows(ProgramFormData());
}

TEST(EditMenuLanguageTest, TheMenuReadsInTheLanguageLoadedLastAndEnglishWithoutATranslation) {
  struct Case {
    const char* locale;
    const char* menu;
  };
  const Case cases[] = {{"zh_CN", kChineseMenu}, {"en_US", kEnglishMenu}, {"C", kEnglishMenu}, {"zh_CN", kChineseMenu}};
  test::Application();
  auto window = std::make_unique<QWidget>();
  auto* edit = new EditboxEx(KitSettings{}, window.get());
  edit->setGeometry(10, 10, 200, 24);
  window->show();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  for (const Case& c : cases) {
    if (std::string_view(c.locale) == "zh_CN" && !ChineseTranslationsInstalled()) continue;
    LoadQtTranslations(QLocale(QString::fromLatin1(c.locale)));
    EXPECT_EQ(EditMenuOf(edit).toStdString(), c.menu) << c.locale;
  }
}

}  // namespace
}  // namespace lantrel
