#include "app/browser_component.h"

#include <QLibrary>

#include <system_error>

#include "app/blank_browser.h"
#include "trevolan/settings.h"

namespace trevolan::app {

browser::CreateBrowserFunction loadBrowserComponent(const std::filesystem::path& directory) {
    const std::filesystem::path file = directory / settings::componentFileName;
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return nullptr;
    }
    // QLibrary does not unload on destruction: the component's code must stay
    // mapped while its widgets live.
    QLibrary library(QString::fromStdString(file.string()));
    if (!library.load()) {
        return nullptr;
    }
    return reinterpret_cast<browser::CreateBrowserFunction>(library.resolve(browser::kCreateBrowserSymbol));
}

browser::BrowserControl* makeBrowser(browser::CreateBrowserFunction factory, QWidget* parent) {
    if (factory != nullptr) {
        if (browser::BrowserControl* made = factory(browser::kBrowserInterfaceVersion, parent)) {
            return made;
        }
    }
    return new BlankBrowser(parent);
}

}  // namespace trevolan::app
