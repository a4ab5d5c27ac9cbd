#pragma once

#include <optional>
#include <string_view>

#include "text/text_types.h"

namespace trevolan::text {

// A text as a terminal may be given it: every control character but tab (C0,
// DEL, C1), every bidirectional override or isolate (U+202A–U+202E,
// U+2066–U+2069) and every byte that is no valid UTF-8 is shown escaped
// ("\x1b", "\u202e"), so that nothing from outside can move the cursor, clear
// the screen, set the window title or the clipboard, or turn the line around.
// With a width, the text is cut to that many display columns, escapes counted,
// ending in "…" when it was longer.
Text terminalText(std::string_view text, std::optional<int> maxWidth = std::nullopt);

// A text of several lines, such as CSV or JSON, as a terminal may be given
// it: each line as terminalText shows it, its line end ("\n", or "\r\n") kept.
Text terminalLines(std::string_view text);

}  // namespace trevolan::text
