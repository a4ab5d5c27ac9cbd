#pragma once

#include <filesystem>
#include <string>

namespace trevolan::app {

// A desktop entry that starts `program`: Type=Application, Name=Trevolan,
// Comment=Quenmark, and Exec= the path quoted by the Desktop Entry rules.
std::string desktopEntryText(const std::filesystem::path& program);

// The Exec value for a program path: one double-quoted argument with `"`, `` ` ``,
// `$` and `\` escaped, "%" doubled, then escaped as a string value.
std::string desktopExecValue(const std::string& programPath);

// Writes the shortcut file when no entry of that name exists, executable;
// an existing one is never touched. False when nothing was written.
bool makeDesktopShortcut(const std::filesystem::path& shortcutFile, const std::filesystem::path& program);

}  // namespace trevolan::app
