#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "app/browser/browser_control.h"

namespace trevolan::app {

// Sets what the browser engine reads from the environment when it starts.
// Call before the application object is made and before any second thread
// runs: the environment is not safe to change while another thread reads it.
void prepareBrowserEngine();

// The engine's command-line switches (QTWEBENGINE_CHROMIUM_FLAGS) with the
// program's added to `existing`, the user's own; a script engine switch of
// the user's is kept as it stands, and then none of the program's is added.
std::string browserEngineFlags(std::string_view existing);

// Loads the browser component (node.so beside the program) from `file` and
// returns its factory; nullptr when the file is missing, cannot be loaded or
// is not a component. Once loaded it stays loaded for the life of the process. Needs
// the application object, and no browser made before.
browser::CreateBrowserFunction loadBrowserComponent(const std::filesystem::path& file);

// A browser made by `factory` as a child of `parent`, or a blank one when
// there is no factory or it refuses.
browser::BrowserControl* makeBrowser(browser::CreateBrowserFunction factory, QWidget* parent);

}  // namespace trevolan::app
