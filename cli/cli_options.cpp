#include "cli/cli_options.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "analysis/alert_rules.h"
#include "analysis/comparison_input.h"
#include "text/trim.h"

namespace trevolan::cli {
namespace {

using analysis::kPeriods;

ParsedOptions usageError(std::string why) {
    return {.options = std::nullopt, .error = std::move(why)};
}

// The --period values in list order: "1|3|7|30|all", or "1, 3, 7, 30 or all".
std::string periodChoices(std::string_view separator, std::string_view lastSeparator) {
    std::string out;
    for (std::size_t i = 0; i < kPeriods.size(); ++i) {
        out += i == 0 ? "" : i + 1 < kPeriods.size() ? separator : lastSeparator;
        out += kPeriods[i].option;
    }
    return out;
}

// The words that name a command, and the number of arguments it takes.
struct CommandWord {
    std::string_view words;  // "history", or "watch add"
    Command command;
    std::size_t leastArguments;
    std::size_t mostArguments;
    std::string wrongCount;  // the usage error for another number
};

constexpr std::size_t kAnyNumber = static_cast<std::size_t>(-1);

// "2 到 8": how many videos a comparison takes.
std::string comparedRange() {
    return std::to_string(analysis::kLeastCompared) + " 到 " + std::to_string(analysis::kMostCompared);
}

const std::array<CommandWord, 12>& commandWords() {
    static const std::array<CommandWord, 12> words = {{
        {"history", Command::History, 0, kAnyNumber, ""},
        {"history use", Command::HistoryUse, 1, 1, "要一个文件、一个 PostgreSQL 连接串，或 default"},
        {"history copy", Command::HistoryCopy, 2, 2, "要两个历史记录：从哪里复制，复制到哪里（文件或 PostgreSQL 连接串）"},
        {"watch add", Command::WatchAdd, 1, kAnyNumber, "至少要一个分享链接或视频id"},
        {"watch remove", Command::WatchRemove, 1, kAnyNumber, "至少要一个视频id"},
        {"watch list", Command::WatchList, 0, 0, "不带参数"},
        {"watch set", Command::WatchSet, 2, kAnyNumber,
         "要一个视频id和至少一个 规则=值，如 spike=4 floor=500 stall=10 milestones=100000,1000000"},
        {"alerts", Command::Alerts, 0, 0, "不带参数（webhook 除外）"},
        {"alerts webhook", Command::AlertsWebhook, 1, 1, "要一个地址（https://…，或本机的 http://127.0.0.1…），或 off"},
        {"refresh", Command::Refresh, 0, 0, "不带参数（skip 除外）"},
        {"refresh skip", Command::RefreshSkip, 1, 1, "要一个小时数（0 到 " + std::to_string(kMostRefreshSkipHours) + "）"},
        {"compare", Command::Compare, analysis::kLeastCompared, analysis::kMostCompared,
         "要 " + comparedRange() + " 个视频id"},
    }};
    return words;
}

bool isCommandStart(std::string_view word) {
    return word == "history" || word == "watch" || word == "refresh" || word == "compare" || word == "alerts";
}

// A word of Latin letters alone names no video (an id is digits, a link has
// "://", a share message more than letters): taken for a command it is not.
bool looksLikeCommand(std::string_view word) {
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    return !word.empty() && letter(word.front()) &&
           std::all_of(word.begin(), word.end(), [&](char c) { return letter(c) || c == '-' || c == '_'; });
}

// The first id given twice (spaces around it aside), none when each is once.
std::optional<std::string_view> repeatedId(const std::vector<std::string>& ids) {
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::string_view id = text::trimSpaces(ids[i]);
        if (std::any_of(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(i),
                        [&](const std::string& earlier) { return text::trimSpaces(earlier) == id; })) {
            return id;
        }
    }
    return std::nullopt;
}

// Takes the command words off the front of the positional arguments; an
// analysis when the first is no command word.
ParsedOptions takeCommand(CliOptions options, std::size_t positionalsBeforeEnd) {
    std::vector<std::string>& args = options.arguments;
    if (positionalsBeforeEnd == 0 || !isCommandStart(args.front())) {
        if (args.empty()) {
            return usageError(std::string(kNoReference));
        }
        if (positionalsBeforeEnd > 0 && looksLikeCommand(args.front())) {
            return usageError("没有 " + args.front() + " 这个命令：命令有 history、watch、refresh、compare 和 alerts，"
                              "分析视频时直接给出分享链接或视频id");
        }
        return {.options = std::move(options), .error = {}};
    }
    std::string words = args.front();
    std::ptrdiff_t taken = 1;
    if (words == "watch") {
        if (positionalsBeforeEnd < 2 ||
            (args[1] != "add" && args[1] != "remove" && args[1] != "list" && args[1] != "set")) {
            return usageError("watch 后面要跟 add、remove、list 或 set");
        }
        words += " " + args[1];
        taken = 2;
    } else if (words == "alerts" && positionalsBeforeEnd >= 2 && args[1] == "webhook") {
        words += " webhook";
        taken = 2;
    } else if (words == "history" && positionalsBeforeEnd >= 2 && (args[1] == "use" || args[1] == "copy")) {
        words += " " + args[1];
        taken = 2;
    } else if (words == "refresh" && positionalsBeforeEnd >= 2 && args[1] == "skip") {
        words += " skip";
        taken = 2;
    }
    args.erase(args.begin(), args.begin() + taken);
    for (const CommandWord& word : commandWords()) {
        if (word.words == words) {
            if (args.size() < word.leastArguments || args.size() > word.mostArguments) {
                return usageError(words + " " + word.wrongCount);
            }
            options.command = word.command;
        }
    }
    if (options.command == Command::WatchSet) {
        analysis::RuleSettings settings;
        for (std::size_t i = 1; i < args.size(); ++i) {
            if (const std::optional<std::string> why = analysis::applyRuleSetting(settings, args[i])) {
                return usageError("watch set " + *why);
            }
        }
    }
    if (options.command == Command::RefreshSkip && !refreshSkipHours(args.front())) {
        return usageError("refresh skip 的小时数只能是 0 到 " + std::to_string(kMostRefreshSkipHours) + " 的整数");
    }
    if (options.command == Command::Compare) {
        if (const std::optional<std::string_view> id = repeatedId(args)) {
            return usageError("compare 的每个视频id只能给一次：" + std::string(*id) + " 给了不止一次");
        }
    }
    return {.options = std::move(options), .error = {}};
}

}  // namespace

std::optional<int> refreshSkipHours(std::string_view given) {
    const std::string_view digits = text::trimSpaces(given);
    if (digits.empty() || digits.size() > 4 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const int hours = std::stoi(std::string(digits));
    return hours <= kMostRefreshSkipHours ? std::optional(hours) : std::nullopt;
}

std::string usageText() {
    return "用法：trevolan-cli [选项...] 引用...           分析视频\n"
           "      trevolan-cli [选项...] history [ID...]   存下的视频，或所给视频存下的每一天\n"
           "      trevolan-cli history use 文件|连接串|default  以后不带 --history 时用的历史记录\n"
           "                         （记在 $XDG_CONFIG_HOME/trevolan/ 的设置文件里；密码不记，放在 ~/.pgpass）\n"
           "      trevolan-cli history copy 来源 目标   把一个历史记录并入另一个（文件或连接串）：\n"
           "                         视频、每天的数据（取得较晚的为准）、监控、提醒规则和提醒；\n"
           "                         设置不复制；再运行一次不会改变什么\n"
           "      trevolan-cli [选项...] watch add 引用... 加入监控\n"
           "      trevolan-cli [选项...] watch remove ID...  移出监控\n"
           "      trevolan-cli [选项...] watch list        监控的视频\n"
           "      trevolan-cli [选项...] watch set ID 规则=值...  改一个视频的提醒规则\n"
           "                         （spike=倍数 floor=播放数 stall=百分数 milestones=数,数…；off 关掉，default 恢复默认）\n"
           "      trevolan-cli [选项...] alerts [--all]    未送达的和近 7 天的提醒；--all：全部提醒\n"
           "      trevolan-cli [选项...] alerts webhook 地址|off  提醒另发到的 webhook（https，或本机 http）\n"
           "      trevolan-cli [选项...] refresh           分析每个监控的视频 30 天的数据并记下\n"
           "      trevolan-cli [选项...] refresh skip 小时数  共用的 PostgreSQL 历史记录里，这些小时内\n"
           "                         有人刷新过的视频不再刷新（默认 20）\n"
           "      trevolan-cli [选项...] compare ID...     并排对比 " +
           comparedRange() +
           " 个视频存下的每一天\n"
           "      trevolan-cli --help                这段用法\n"
           "      trevolan-cli --version             版本\n"
           "选项（写在命令之前或之后都可以）：\n"
           "  --period " +
           periodChoices("|", "|") + "  分析的天数（默认 " +
           std::string(analysis::periodEntry(analysis::kDefaultPeriod).option) +
           "）；all：存下的每一天\n"
           "  --format table|csv|json|xlsx\n"
           "                         xlsx：Excel 工作簿，用于分析视频、history ID... 和 compare\n"
           "  --output 文件          把输出整个写进文件，写不成就什么也不写（默认写到标准输出；\n"
           "                         xlsx 不写到终端）\n"
           "  --chart 文件           单个视频分析的图表页，或对比的图表页\n"
           "  --wide                 history、watch list 和 compare 的表格列出所有列；不加时，表格比终端宽\n"
           "                         就只列视频id、标题（截短）、最新日、它的播放和较前日（按 COLUMNS\n"
           "                         或终端的宽度；输出到管道或文件且没有 COLUMNS 时列出所有列）\n"
           "  --history 文件         历史记录（默认是 history use 选定的，否则是\n"
           "                         $XDG_DATA_HOME/trevolan/history.sqlite3，\n"
           "                         或 ~/.local/share/trevolan/history.sqlite3）；也可以是团队共用的\n"
           "                         PostgreSQL：postgresql://主机/库 或 service=名字，\n"
           "                         密码放在 ~/.pgpass、PGPASSFILE 或服务文件里\n"
           "引用是分享链接、整段分享文字、分享页地址或视频id；\n"
           "\"-\" 从标准输入读引用，一行一个。\n";
}

ParsedOptions parseOptions(const std::vector<std::string>& args) {
    CliOptions options;
    bool optionsEnded = false;
    bool periodGiven = false;
    // How many positional arguments came before "--": only these can name the command.
    std::size_t positionalsBeforeEnd = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
            options.arguments.push_back(arg);
            positionalsBeforeEnd += optionsEnded ? 0 : 1;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            options.help = true;
            continue;
        }
        if (arg == "--all") {
            options.allAlerts = true;
            continue;
        }
        if (arg == "--wide") {
            options.wide = true;
            continue;
        }
        if (arg == "--version") {
            options.version = true;
            continue;
        }
        std::string value;
        if (const auto equals = arg.find('='); equals != std::string::npos) {
            value = arg.substr(equals + 1);
            arg.resize(equals);
        } else if (arg == "--period" || arg == "--format" || arg == "--chart" || arg == "--history" ||
                   arg == "--output") {
            if (i + 1 == args.size()) {
                return usageError(arg + " 后面要跟一个值");
            }
            value = args[++i];
        }
        if (arg == "--period") {
            const std::optional<analysis::Period> period = analysis::periodOfOption(value);
            if (!period) {
                return usageError("--period 只能是 " + periodChoices("、", " 或 "));
            }
            options.period = *period;
            periodGiven = true;
        } else if (arg == "--format") {
            if (value == "table") {
                options.format = OutputFormat::Table;
            } else if (value == "csv") {
                options.format = OutputFormat::Csv;
            } else if (value == "json") {
                options.format = OutputFormat::Json;
            } else if (value == "xlsx") {
                options.format = OutputFormat::Xlsx;
            } else {
                return usageError("--format 只能是 table、csv、json 或 xlsx");
            }
        } else if (arg == "--chart" || arg == "--history" || arg == "--output") {
            if (value.empty()) {
                return usageError(arg + " 后面要跟文件名");
            }
            (arg == "--chart" ? options.chartFile : arg == "--history" ? options.historyFile : options.outputFile) = value;
        } else {
            return usageError("没有 " + arg + " 这个选项");
        }
    }
    if (options.help || options.version) {
        return {.options = std::move(options), .error = {}};
    }
    const bool chartGiven = options.chartFile.has_value();
    ParsedOptions parsed = takeCommand(std::move(options), positionalsBeforeEnd);
    if (parsed.options && parsed.options->command != Command::Analyse) {
        if (periodGiven) {
            return usageError("--period 只用于分析视频");
        }
        if (chartGiven && parsed.options->command != Command::Compare) {
            return usageError("--chart 只用于分析视频和 compare");
        }
        const bool storedDays = parsed.options->command == Command::History && !parsed.options->arguments.empty();
        if (parsed.options->format == OutputFormat::Xlsx && !storedDays &&
            parsed.options->command != Command::Compare) {
            return usageError("--format xlsx 只用于分析视频、history ID... 和 compare");
        }
    }
    if (parsed.options && parsed.options->allAlerts && parsed.options->command != Command::Alerts) {
        return usageError("--all 只用于 alerts");
    }
    if (parsed.options && parsed.options->wide && parsed.options->command != Command::History &&
        parsed.options->command != Command::WatchList && parsed.options->command != Command::Compare) {
        return usageError("--wide 只用于 history、watch list 和 compare");
    }
    return parsed;
}

}  // namespace trevolan::cli
