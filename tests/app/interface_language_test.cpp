#include "app/interface_language.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>

#include <gtest/gtest.h>

#include <memory>

namespace trevolan::app {
namespace {

// The address box's right-click menu, as a user sees it, in Chinese while the
// translation is installed and in Qt's English without it.
TEST(ChineseQtTextsTest, TheLineEditsMenuSpeaksChinese) {
    const auto menuTexts = [] {
        QLineEdit box;
        box.setText(QStringLiteral("7301"));
        std::unique_ptr<QMenu> menu(box.createStandardContextMenu());
        QStringList texts;
        for (const QAction* action : menu->actions()) {
            if (!action->isSeparator()) {
                texts << action->text().section(u'\t', 0, 0);  // without the shortcut
            }
        }
        return texts;
    };
    const QStringList english = menuTexts();
    ASSERT_TRUE(english.contains(QStringLiteral("&Copy"))) << english.join(u'|').toStdString();
    {
        const ChineseQtTexts chinese;
        ASSERT_TRUE(chinese.loaded()) << "qt6-translations-l10n is missing";
        const QStringList translated = menuTexts();
        EXPECT_FALSE(translated.contains(QStringLiteral("&Copy"))) << translated.join(u'|').toStdString();
        EXPECT_TRUE(translated.join(u'|').contains(QStringLiteral("复制"))) << translated.join(u'|').toStdString();
    }
    EXPECT_EQ(menuTexts(), english);
}

}  // namespace
}  // namespace trevolan::app
