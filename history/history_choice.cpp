/*
 * Reads and rewrites the settings file and turns what it names into an AnalysisHistory. Reading
 * and writing share the parser readLines and the check refusal, so a malformed line stops both and
 * a value must pass the same test either way. A rewrite is put together in memory from the parsed
 * lines before the disk is touched. chooseHistory turns to the default file only when the settings
 * name nothing; a failure travels in ChosenHistory::problem to openChosenHistory, which builds a
 * history that refuses with it.
 */
#include "history/history_choice.h"

#include <cerrno>
#include <fstream>
#include <vector>

#include "platform/file_placement.h"

namespace trevolan::history {

namespace {

// Strips '\r' too, so a file with CRLF line ends reads the same. The result is a view into the
// argument, whose text must outlive it.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// One line of the file: a comment (no name), or a setting.
struct Line {
    // The line as read, untrimmed and without its "\n", so that a rewrite can give it back.
    std::string text;
    std::string name;
    std::string value;
};

Failure failure(FailureKind kind, const std::filesystem::path& file, const Text& why) {
    return {.kind = kind, .reason = "设置文件 " + file.string() + " " + why};
}

// The lines of the file, or the failure that stops reading it. A missing
// file has no lines.
Result<std::vector<Line>> readLines(const std::filesystem::path& file) {
    Result<std::vector<Line>> result;
    std::error_code error;
    // symlink_status does not follow a link, so a dangling one counts as present and is refused by
    // the next check, which does follow it, instead of passing for a missing file.
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, error))) {
        return result;
    }
    if (!std::filesystem::is_regular_file(file, error)) {
        result.failure = failure(FailureKind::CannotOpen, file, "无法读取：它不是普通文件");
        return result;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        result.failure = failure(FailureKind::CannotOpen, file, "无法读取");
        return result;
    }
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        ++number;
        Line line{.text = text, .name = {}, .value = {}};
        const std::string_view content = trimmed(text);
        if (!content.empty() && content.front() != '#') {
            const auto equals = content.find('=');
            line.name = equals == std::string_view::npos ? std::string() : std::string(trimmed(content.substr(0, equals)));
            if (line.name.empty()) {
                result.failure =
                    failure(FailureKind::Other, file, "第 " + std::to_string(number) + " 行不是“名称 = 值”的形式");
                return result;
            }
            line.value = std::string(trimmed(content.substr(equals + 1)));
        }
        // Comments and blank lines are stored as well, with an empty name, because
        // writeHistoryChoice rebuilds the file from this list.
        result.value.push_back(std::move(line));
    }
    // getline stops in the same way at the end of the file and on a read error; only bad() tells
    // them apart. Without this a file read halfway would pass for a whole one, and a rewrite would
    // lose the rest.
    if (in.bad()) {
        result.failure = failure(FailureKind::IoError, file, "无法读取");
    }
    return result;
}

// Why a history setting is refused; nothing when it is taken.
std::optional<Text> refusal(std::string_view history) {
    // An empty value is a mistake and not a way to ask for the default: "history =" fails, while a
    // file without the setting falls back. The texts returned here continue the sentence that
    // failure() begins with the file's name.
    if (history.empty()) {
        return Text("没有写明历史记录的位置");
    }
    const StoreAddress address = parseStoreAddress(history);
    if (const auto* file = std::get_if<std::filesystem::path>(&address)) {
        if (!file->is_absolute()) {
            return Text("中的历史记录文件须是绝对路径");
        }
        return std::nullopt;
    }
    // The line says that there is a password without quoting the value, so the password does not
    // reach the screen.
    if (holdsPassword(history)) {
        return Text("中的连接串含有密码：密码请写在 ~/.pgpass（或 PGPASSFILE、服务文件）中，不要写进设置");
    }
    return std::nullopt;
}

}  // namespace

Result<std::optional<StoreAddress>> readHistoryChoice(const std::filesystem::path& file) {
    Result<std::optional<StoreAddress>> result;
    const Result<std::vector<Line>> lines = readLines(file);
    if (!lines.ok()) {
        result.failure = lines.failure;
        return result;
    }
    // The last setting of a name counts, as in most such files.
    const Line* chosen = nullptr;
    for (const Line& line : lines.value) {
        if (line.name == kHistorySettingName) {
            chosen = &line;
        }
    }
    // Success with an empty value: chooseHistory reads this as "nothing named", which a failure
    // must not be taken for.
    if (chosen == nullptr) {
        return result;
    }
    // Only the setting that counts is checked. With "history = a.db" followed by "history =
    // /b.db", the relative path is passed over and /b.db is taken.
    if (const auto why = refusal(chosen->value)) {
        result.failure = failure(FailureKind::Other, file, *why);
        return result;
    }
    result.value = parseStoreAddress(chosen->value);
    return result;
}

Result<> writeHistoryChoice(const std::filesystem::path& file, const std::optional<Text>& history) {
    Result<> result;
    if (history) {
        // A line break would end the setting early and turn the rest of the value into a line of
        // its own, which the next read would refuse or take for another setting.
        if (history->find_first_of("\r\n") != Text::npos) {
            result.failure = failure(FailureKind::Other, file, "不能写入含换行的历史记录位置");
            return result;
        }
        if (const auto why = refusal(*history)) {
            result.failure = failure(FailureKind::Other, file, *why);
            return result;
        }
    }
    // A file that does not parse is left as it is, since its lines could not all be carried over.
    const Result<std::vector<Line>> lines = readLines(file);
    if (!lines.ok()) {
        result.failure = lines.failure;
        return result;
    }
    // Every line kept as it was, but the history's: the first one is set (or
    // dropped), any later one dropped; a new setting goes last.
    std::string text;
    bool written = false;
    for (const Line& line : lines.value) {
        // With "history = /a", "# note", "history = /b" and the new value /c, the file becomes
        // "history = /c", "# note". A later duplicate has to go, because a read takes the last one
        // and would find /b again.
        if (line.name == kHistorySettingName) {
            if (history && !written) {
                text += std::string(kHistorySettingName) + " = " + *history + "\n";
            }
            written = true;
            continue;
        }
        // The last line gains a "\n" if it had none, so a setting added below starts on its own
        // line.
        text += line.text + "\n";
    }
    if (history && !written) {
        text += std::string(kHistorySettingName) + " = " + *history + "\n";
    }
    const platform::FoldersMade folders = platform::makeFolders(file.parent_path(), 0700);
    if (!folders.result.ok()) {
        result.failure = failure(FailureKind::CannotOpen, file, "无法写入：" + folders.result.message());
        return result;
    }
    // Each step runs only if the one before it succeeded, so step ends up holding the first error.
    // The settings file itself is the target of the last step alone; until then its old text stays
    // in place.
    platform::TempFile temp(file.parent_path(), file.filename().string());
    platform::FileResult step = temp.created();
    if (step.ok()) {
        step = temp.write(text);
    }
    if (step.ok()) {
        step = temp.finish(0600);
    }
    if (step.ok()) {
        step = temp.moveOver(file);
    }
    if (!step.ok()) {
        result.failure = failure(step.error == ENOSPC ? FailureKind::DiskFull : FailureKind::CannotOpen, file,
                                 "无法写入：" + step.message());
    }
    return result;
}

ChosenHistory chooseHistory(const std::optional<std::filesystem::path>& settings,
                            const std::optional<std::filesystem::path>& defaultFile) {
    if (settings) {
        Result<std::optional<StoreAddress>> read = readHistoryChoice(*settings);
        if (!read.ok()) {
            return {.address = std::nullopt, .defaultFile = false, .problem = std::move(read.failure)};
        }
        if (read.value) {
            return {.address = std::move(read.value), .defaultFile = false, .problem = std::nullopt};
        }
    }
    if (!defaultFile) {
        // Neither address nor problem: openChosenHistory makes of this a history without a file.
        return {};
    }
    return {.address = StoreAddress(*defaultFile), .defaultFile = true, .problem = std::nullopt};
}

AnalysisHistory openChosenHistory(const ChosenHistory& chosen, const HistoryOptions& options) {
    if (chosen.problem) {
        return AnalysisHistory(*chosen.problem, options);
    }
    HistoryOptions opened = options;
    // The choice overrides whatever the caller's options said, so a store the user named is not
    // renamed when damaged.
    opened.setAsideDamaged = chosen.defaultFile;
    if (!chosen.address) {
        return AnalysisHistory(std::optional<std::filesystem::path>(), opened);
    }
    return AnalysisHistory(*chosen.address, opened);
}

}  // namespace trevolan::history
