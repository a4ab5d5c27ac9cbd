#pragma once

#include <optional>
#include <string_view>

#include "text/text_types.h"

namespace trevolan::update {

using text::Text;

// The action after which the updater starts the file it has saved.
inline constexpr std::string_view kOpenAction = "打开";

// The updater's one parameter: "xzdz=" address "/////wjm=" file name
// "&zxml=" action "&", joined as they stand, with no quoting.
Text buildUpdaterCommand(const Text& address, const Text& fileName, const Text& action);

struct UpdaterCommand {
    Text address;   // http or https
    Text fileName;  // a bare name in the updater's own directory
    Text action;    // empty, or kOpenAction
};

enum class CommandError {
    None,
    Malformed,    // not the key/separator/terminator layout
    BadAddress,   // not an http or https address, or holds blanks or control characters
    BadFileName,  // empty, holds "/", begins with ".", or holds control characters
    BadAction,    // neither empty nor kOpenAction
};

struct ParsedCommand {
    std::optional<UpdaterCommand> command;
    CommandError error = CommandError::None;
};

// Reads a command line made by buildUpdaterCommand, strictly: anything that
// does not fit gives no command and says why.
ParsedCommand parseUpdaterCommand(std::string_view line);

// A name that stays inside the directory it is put in.
bool isBareFileName(std::string_view name);

// What went wrong, in words for the user.
Text describeCommandError(CommandError error);

}  // namespace trevolan::update
