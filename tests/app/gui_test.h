#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

#include "app/browser/browser_control.h"

class QWebEngineView;
class QWidget;

namespace trevolan::app::test {

// The real browser component, loaded by the test program after its
// application object and before any browser, as the program does.
browser::CreateBrowserFunction component();

// The engine view inside a browser made by the component; nullptr when the
// widget is not one (a blank browser).
QWebEngineView* webViewOf(QWidget* browser);

// Runs a script in the view's page and waits for its result; an invalid
// value when none came in time.
QVariant runScript(QWebEngineView* view, const QString& script);

// Generous limits: the tests run beside others on small machines.
inline constexpr int kPageTimeoutMs = 30000;

// Runs the event loop until `done` holds, asking it every 10 ms; false when it
// does not hold in time. Unlike QTest::qWaitFor, which sleeps between rounds
// of events, the loop stays ready for the events that feed a page to the
// engine, so a large page is not held up.
bool waitInEventLoop(const std::function<bool()>& done, int timeoutMs = kPageTimeoutMs);

// The inputs of a window (line edits, combo boxes, buttons, tables) that a
// screen reader would find no name for, by their object names.
QStringList unnamedInputs(const QWidget& window);

}  // namespace trevolan::app::test
