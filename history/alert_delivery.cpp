#include "history/alert_delivery.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "analysis/alert_rules.h"
#include "analysis/analysis_context.h"
#include "analysis/dates.h"
#include "analysis/video_reference.h"
#include "history/webhook_address.h"
#include "notify/message_text.h"
#include "notify/webhook.h"

namespace trevolan::history {
namespace {

// The most of a video's title, id and day text that an entry shows: a title
// or a day from outside may be of any length.
constexpr std::size_t kTitleCharacters = 30;
constexpr std::size_t kIdCharacters = 40;
constexpr std::size_t kDayCharacters = 20;
// The entries of one message at most: a notification shows a few, a chat
// message a screenful.
constexpr std::size_t kNotificationEntries = 5;
constexpr std::size_t kPostEntries = 20;

// The alerts of one video and day: one entry of a message.
struct Entry {
    Text videoId;
    Text title;
    Text day;                                    // as stored
    std::optional<analysis::CalendarDate> date;  // none for a day that is no calendar day
    std::vector<analysis::RaisedAlert> alerts;
    std::int64_t largest = 0;  // the largest figure its alerts name
};

// The alerts grouped by video and day, the newest calendar day first (days
// that are no calendar day last), then the largest figure, then by id.
std::vector<Entry> entriesOf(std::span<const StoredAlert> alerts) {
    std::vector<Entry> entries;
    std::map<std::pair<Text, Text>, std::size_t> index;
    for (const StoredAlert& stored : alerts) {
        const auto [at, added] = index.try_emplace({stored.videoId, stored.alert.day}, entries.size());
        if (added) {
            entries.push_back({.videoId = stored.videoId,
                               .title = stored.title,
                               .day = stored.alert.day,
                               .date = analysis::parseDate(stored.alert.day),
                               .alerts = {},
                               .largest = stored.alert.value});
        }
        Entry& entry = entries[at->second];
        entry.alerts.push_back(stored.alert);
        entry.largest = std::max(entry.largest, stored.alert.value);
    }
    std::ranges::sort(entries, [](const Entry& a, const Entry& b) {
        if (a.date.has_value() != b.date.has_value()) {
            return a.date.has_value();
        }
        if (a.date != b.date) {
            return a.date > b.date;
        }
        if (a.day != b.day) {
            return a.day < b.day;
        }
        if (a.largest != b.largest) {
            return a.largest > b.largest;
        }
        return a.videoId < b.videoId;
    });
    return entries;
}

// "播放提醒：3 个视频（2024-03-03）": the videos, and the newest day.
Text summaryOf(const std::vector<Entry>& entries) {
    std::set<std::string_view> videos;
    for (const Entry& entry : entries) {
        videos.insert(entry.videoId);
    }
    Text summary = "播放提醒：" + std::to_string(videos.size()) + " 个视频";
    if (!entries.empty() && entries.front().date) {
        summary += "（" + analysis::formatDate(*entries.front().date) + "）";
    }
    return summary;
}

// The title and what the alerts say, then the id and the share page:
//   「标题」播放激增 20.0 倍，创新高
//   7301234567890123456 https://www.iesdouyin.com/share/video/7301234567890123456
Text entryText(const Entry& entry, bool saysDay, const std::optional<Text>& sharePageOrigin) {
    Text text = "「" + notify::oneLine(entry.title.empty() ? entry.videoId : entry.title, kTitleCharacters) + "」";
    if (saysDay) {
        text += (entry.date ? analysis::formatDate(*entry.date) : notify::oneLine(entry.day, kDayCharacters)) + " ";
    }
    text += analysis::dayAlertsPhrase(entry.alerts);
    text += "\n" + notify::oneLine(entry.videoId, kIdCharacters);
    if (sharePageOrigin) {
        text += " " + analysis::sharePageUrl(entry.videoId, {.sharePageOrigin = *sharePageOrigin});
    }
    return text;
}

Text overflowLine(std::size_t alerts) {
    return "还有 " + std::to_string(alerts) + " 条提醒未列出：trevolan-cli alerts 列出全部";
}

std::size_t bytesOf(std::string_view text) {
    return text.size();
}

// Sends a channel's pending alerts as one message with `send`, and marks them
// all gone out once it went. The number of alerts it carried; the line of a
// failure joins `lines`.
int sendPending(HistoryStore& store, AlertChannel channel, TimePoint now, const std::optional<Text>& sharePageOrigin,
                const std::function<notify::DeliveryResult(const AlertMessage&)>& send, std::vector<Text>& lines) {
    const auto pending = store.pendingAlerts(channel, now - kAlertsTriedFor);
    if (!pending.ok()) {
        lines.push_back(pending.failure->reason);
        return 0;
    }
    if (pending.value.empty()) {
        return 0;
    }
    const notify::DeliveryResult result = send(alertMessage(pending.value, channel, sharePageOrigin));
    if (!result.delivered()) {
        lines.push_back(result.line);
        return 0;
    }
    std::vector<std::int64_t> sent;
    for (const StoredAlert& stored : pending.value) {
        sent.push_back(stored.id);
    }
    const auto marked = store.markDelivered(sent, now, channel);
    if (!marked.ok()) {
        lines.push_back(marked.failure->reason);
    }
    return static_cast<int>(sent.size());
}

}  // namespace

AlertMessage alertMessage(std::span<const StoredAlert> alerts, AlertChannel channel,
                          const std::optional<Text>& sharePageOrigin) {
    const std::vector<Entry> entries = entriesOf(alerts);
    AlertMessage message{.summary = summaryOf(entries), .body = {}};
    std::vector<Text> texts;
    for (const Entry& entry : entries) {
        const bool newestDay = entry.date && entry.date == entries.front().date;
        texts.push_back(entryText(entry, !newestDay, sharePageOrigin));
    }
    // A post carries the summary as its first line, within the same bytes.
    const notify::MessageLimits limits =
        channel == AlertChannel::Desktop
            ? notify::MessageLimits{.entries = kNotificationEntries,
                                    .size = notify::kBodyCharacters,
                                    .measure = notify::characterCount}
            : notify::MessageLimits{.entries = kPostEntries,
                                    .size = notify::kContentBytes - message.summary.size() - 1,
                                    .measure = bytesOf};
    const std::size_t fit = notify::entriesThatFit(texts, limits, overflowLine(alerts.size()));
    std::size_t left = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i < fit) {
            message.body += (i > 0 ? "\n" : "") + texts[i];
        } else {
            left += entries[i].alerts.size();
        }
    }
    if (left > 0) {
        message.body += (fit > 0 ? "\n" : "") + overflowLine(left);
    }
    return message;
}

DeliveryReport deliverAlerts(HistoryStore& store, const DeliveryOptions& options) {
    const TimePoint now = options.clock ? (*options.clock)() : std::chrono::system_clock::now();
    DeliveryReport report;
    // A store this program may only read could not keep that an alert went
    // out, and every run would send it again: nothing goes out, in one line.
    if (const auto markable = store.markDelivered({}, now); !markable.ok()) {
        report.lines.push_back("提醒没有发出（无法在历史记录里记下已发出）：" + markable.failure->reason);
        return report;
    }
    const notify::NotifyOptions desktop = options.desktop.value_or(notify::NotifyOptions{});
    report.shown = sendPending(
        store, AlertChannel::Desktop, now, options.sharePageOrigin,
        [&](const AlertMessage& message) {
            return notify::notifyDesktop({.summary = message.summary, .body = message.body}, desktop);
        },
        report.lines);

    const auto webhook = store.setting(kWebhookSetting);
    if (!webhook.ok()) {
        report.lines.push_back(webhook.failure->reason);
    } else if (webhook.value) {
        const Text url = *webhook.value;
        report.posted = sendPending(
            store, AlertChannel::Webhook, now, options.sharePageOrigin,
            [&](const AlertMessage& message) {
                return notify::postWebhook(url, {.title = message.summary, .body = message.body},
                                           {.timeout = options.webhookTimeout});
            },
            report.lines);
    }
    return report;
}

}  // namespace trevolan::history
