#include "app/interface_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

namespace trevolan::app {

ChineseQtTexts::ChineseQtTexts() {
    // qtbase holds the texts of the widgets and dialogs the window uses.
    m_loaded = m_translator.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                                 QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
               QCoreApplication::installTranslator(&m_translator);
}

ChineseQtTexts::~ChineseQtTexts() {
    if (m_loaded) {
        QCoreApplication::removeTranslator(&m_translator);
    }
}

}  // namespace trevolan::app
