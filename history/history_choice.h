#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "history/analysis_history.h"
#include "history/history_location.h"
#include "history/history_result.h"
#include "history/store_address.h"

namespace trevolan::history {

// The settings file (settingsFile()) holds lines "name = value"; blank lines and lines that
// start with '#' are comments. The one setting today is the history's place:
//     history = postgresql://db.example.com/trevolan
// a file's absolute path, or a PostgreSQL connection string.
inline constexpr std::string_view kHistorySettingName = "history";

// The history named in the settings file: none when there is no such file or
// it names none. Fails, in one line naming the file (and the line), when the
// file cannot be read, a line is neither a comment nor "name = value", or
// the history it names is refused (a relative path, a connection string with
// a password, or one libpq cannot read).
Result<std::optional<StoreAddress>> readHistoryChoice(const std::filesystem::path& file);

// Sets the history in the settings file (none: back to the default file),
// keeping its other lines. The folder is made 0700 and the file written
// whole, 0600. Refuses what readHistoryChoice would refuse.
Result<> writeHistoryChoice(const std::filesystem::path& file, const std::optional<Text>& history);

// The history a front end uses when no --history names one: the settings
// file's choice, else the default file (the program's own, which alone is
// set aside when damaged). A settings file that cannot be read, or names a
// history that is refused, gives its failure and no history, so that nothing
// is written to a history the user did not mean.
struct ChosenHistory {
    std::optional<StoreAddress> address;  // none: nowhere to keep it
    bool defaultFile = false;
    std::optional<Failure> problem;
};
ChosenHistory chooseHistory(const std::optional<std::filesystem::path>& settings,
                            const std::optional<std::filesystem::path>& defaultFile);

// The history of a choice: its store (the default file set aside when
// damaged), or, for a problem, one that fails every operation with its line.
AnalysisHistory openChosenHistory(const ChosenHistory& chosen, const HistoryOptions& options = {});

}  // namespace trevolan::history
