// The commands of trevolan-cli about alerts: the alerts kept, a video's rule
// settings, and the webhook's address.
#include <chrono>
#include <ostream>
#include <variant>

#include "analysis/alert_rules.h"
#include "cli/cli_command.h"
#include "cli/listing.h"
#include "cli/output_lines.h"
#include "history/history_messages.h"
#include "history/webhook_address.h"
#include "text/trim.h"

namespace trevolan::cli {
namespace {

namespace messages = history::messages;

// How long a delivered alert is still listed without --all.
constexpr auto kRecentAlerts = std::chrono::days(7);

// A fraction as the tables write it, and in JSON as a number.
ListingCell fractionCell(double value) {
    const Text text = analysis::oneDecimal(value);
    return {.text = text, .json = CountText{text}};
}

}  // namespace

ListingCell growthCell(const analysis::GrowthValue& value) {
    if (const auto* text = std::get_if<Text>(&value)) {
        return textCell(*text);
    }
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return numberCell(*number);
    }
    if (const auto* fraction = std::get_if<double>(&value)) {
        return fractionCell(*fraction);
    }
    return optionalTextCell(std::nullopt);
}

int runAlerts(const CommandContext& context) {
    history::AlertQuery query;
    if (!context.options.allAlerts) {
        query.raisedSince = std::chrono::system_clock::now() - kRecentAlerts;
    }
    const auto alerts = context.history.store().alerts(query);
    context.tell("alerts", messages::lineOf(alerts));
    if (!alerts.ok()) {
        return kSomeWithoutFigures;
    }
    if (alerts.value.empty()) {
        context.tell("alerts", context.options.allAlerts ? "还没有提醒" : "没有未送达或近 7 天的提醒（--all 列出全部）");
    }
    static const std::vector<ListingColumn> kColumns = {
        {"视频id", "id"},     {"标题", "title"},      {"日", "day"},          {"规则", "rule"},
        {"提醒", "text"},     {"播放", "value"},      {"对照", "reference"},  {"提出时间", "raised"},
        {"送达时间", "delivered"},
    };
    std::vector<std::vector<ListingCell>> records;
    for (const history::StoredAlert& stored : alerts.value) {
        const analysis::AlertRuleName& rule = analysis::alertRuleName(stored.alert.rule);
        const std::optional<Text> delivered =
            stored.deliveredAt ? std::optional(messages::localTime(*stored.deliveredAt)) : std::nullopt;
        records.push_back({textCell(stored.videoId), textCell(stored.title), textCell(stored.alert.day),
                           {.text = Text(rule.name), .json = Text(rule.key)},
                           textCell(analysis::alertPhrase(stored.alert)),
                           numberCell(stored.alert.value), fractionCell(stored.alert.reference),
                           textCell(messages::localTime(stored.raisedAt)), optionalTextCell(delivered)});
    }
    context.streams.out << listingText(kColumns, records, context.options.format);
    return kAllFigures;
}

int runAlertsWebhook(const CommandContext& context) {
    const std::string_view given = text::trimSpaces(context.options.arguments.front());
    history::HistoryStore& store = context.history.store();
    if (given == "off") {
        const auto cleared = store.setSetting(history::kWebhookSetting, std::nullopt);
        context.tell("webhook", messages::lineOf(cleared));
        if (!cleared.ok()) {
            return kSomeWithoutFigures;
        }
        writeLine(context.streams.out, "已关闭 webhook：提醒不再另发");
        return kAllFigures;
    }
    const auto checked = history::checkWebhookAddress(given);
    if (const auto* why = std::get_if<Text>(&checked)) {
        context.tell("webhook", *why);
        return kUsageError;
    }
    const auto stored = store.setSetting(history::kWebhookSetting, Text(given));
    context.tell("webhook", messages::lineOf(stored));
    if (!stored.ok()) {
        return kSomeWithoutFigures;
    }
    // Only the host: the rest of the address may hold the key of the chat robot,
    // which is kept in the history as it is, for everyone who uses that history.
    writeLine(context.streams.out,
              "提醒将另发到 webhook（主机 " + std::get<history::WebhookAddress>(checked).host + "）");
    writeLine(context.streams.out, "注意：完整地址连同其中的密钥（key=…）明文存在历史记录里，能读这份历史记录的人都能看到；"
                                   "共用这份历史记录的每个人 refresh 时都会发往这个 webhook");
    return kAllFigures;
}

int runWatchSet(const CommandContext& context) {
    const Text id(text::trimSpaces(context.options.arguments.front()));
    if (!context.isStoredIdElseSkip(id)) {
        return kSomeWithoutFigures;
    }
    history::HistoryStore& store = context.history.store();
    const auto current = store.ruleSettings(id);
    context.tell(id, messages::lineOf(current));
    if (!current.ok()) {
        return kSomeWithoutFigures;
    }
    analysis::RuleSettings settings = current.value;
    for (std::size_t i = 1; i < context.options.arguments.size(); ++i) {
        // Checked when the command line was read.
        analysis::applyRuleSetting(settings, context.options.arguments[i]);
    }
    const auto written = store.setRuleSettings(id, settings);
    context.tell(id, messages::lineOf(written));
    if (!written.ok()) {
        return kSomeWithoutFigures;
    }
    if (!written.value) {
        context.tell(id, "历史记录里没有这个视频：先用 trevolan-cli watch add 加入监控");
        return kSomeWithoutFigures;
    }
    Text overridden;
    for (const Text& setting : analysis::ruleSettingTexts(settings)) {
        overridden += (overridden.empty() ? "" : " ") + setting;
    }
    writeLine(context.streams.out,
              "已设定 " + id + " 的提醒规则：" + (overridden.empty() ? Text("全部为默认") : overridden));
    return kAllFigures;
}

}  // namespace trevolan::cli
