// The test program's entry: the same start as the program's (sandbox, the
// component loaded after the application object), then the tests.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "app/browser_component.h"
#include "tests/app/gui_test.h"

namespace trevolan::app::test {
namespace {
browser::CreateBrowserFunction loadedComponent = nullptr;
}

browser::CreateBrowserFunction component() {
    return loadedComponent;
}

QWebEngineView* webViewOf(QWidget* browser) {
    return browser == nullptr ? nullptr : browser->findChild<QWebEngineView*>();
}

QStringList unnamedInputs(const QWidget& window) {
    QStringList unnamed;
    for (QWidget* input : window.findChildren<QWidget*>()) {
        const bool isInput = qobject_cast<QLineEdit*>(input) != nullptr || qobject_cast<QComboBox*>(input) != nullptr ||
                             qobject_cast<QAbstractButton*>(input) != nullptr ||
                             qobject_cast<QAbstractItemView*>(input) != nullptr;
        // A combo box's list, a line edit's clear button and a table's headers
        // and corner are parts of their input.
        if (!isInput || qobject_cast<QComboBox*>(input->parentWidget()) != nullptr ||
            qobject_cast<QLineEdit*>(input->parentWidget()) != nullptr ||
            qobject_cast<QAbstractItemView*>(input->parentWidget()) != nullptr ||
            input->inherits("QComboBoxListView") || input->objectName().startsWith(QStringLiteral("qt_"))) {
            continue;
        }
        const QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(input);
        if (accessible == nullptr || accessible->text(QAccessible::Name).trimmed().isEmpty()) {
            unnamed << (input->objectName().isEmpty() ? QString::fromUtf8(input->metaObject()->className())
                                                      : input->objectName());
        }
    }
    return unnamed;
}

bool waitInEventLoop(const std::function<bool()>& done, int timeoutMs) {
    if (done()) {
        return true;
    }
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    poll.start(10);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

QVariant runScript(QWebEngineView* view, const QString& script) {
    auto result = std::make_shared<std::optional<QVariant>>();
    view->page()->runJavaScript(script, [result](const QVariant& value) { *result = value; });
    static_cast<void>(waitInEventLoop([&] { return result->has_value(); }));
    return result->value_or(QVariant());
}

}  // namespace trevolan::app::test

int main(int argc, char* argv[]) {
    trevolan::app::prepareBrowserEngine();
    QApplication application(argc, argv);
    trevolan::app::test::loadedComponent = trevolan::app::loadBrowserComponent(TREVOLAN_COMPONENT_FILE);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
