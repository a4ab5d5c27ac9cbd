#pragma once

#include <QTranslator>

namespace trevolan::app {

// Qt's own texts of the interface (a line edit's right-click menu, the file
// dialogs, the buttons of message boxes) in Chinese, from Qt's translations
// (Debian qt6-translations-l10n). Installed on the application while it
// lives; without the translation file, Qt's English texts stay.
class ChineseQtTexts {
public:
    ChineseQtTexts();
    ~ChineseQtTexts();
    ChineseQtTexts(const ChineseQtTexts&) = delete;
    ChineseQtTexts& operator=(const ChineseQtTexts&) = delete;

    bool loaded() const { return m_loaded; }

private:
    QTranslator m_translator;
    bool m_loaded = false;
};

}  // namespace trevolan::app
