#include "history/alert_delivery.h"

#include <cstdint>

#include "analysis/alert_rules.h"
#include "history/webhook_address.h"
#include "notify/webhook.h"

namespace trevolan::history {
namespace {

// Sends each pending alert on one channel with `send` until one fails; marks
// those that went out. The number sent, and the line of a failure.
int sendPending(HistoryStore& store, AlertChannel channel, TimePoint now,
                const std::function<notify::DeliveryResult(const analysis::AlertText&)>& send,
                std::vector<Text>& lines) {
    const auto pending = store.pendingAlerts(channel, now - kAlertsTriedFor);
    if (!pending.ok()) {
        lines.push_back(pending.failure->reason);
        return 0;
    }
    std::vector<std::int64_t> sent;
    for (const StoredAlert& stored : pending.value) {
        const notify::DeliveryResult result = send(analysis::alertText(stored.title, stored.videoId, stored.alert));
        if (result.status != notify::DeliveryStatus::Delivered) {
            lines.push_back(result.line);
            break;
        }
        sent.push_back(stored.id);
    }
    if (!sent.empty()) {
        const auto marked = store.markDelivered(sent, now, channel);
        if (!marked.ok()) {
            lines.push_back(marked.failure->reason);
        }
    }
    return static_cast<int>(sent.size());
}

}  // namespace

DeliveryReport deliverAlerts(HistoryStore& store, const DeliveryOptions& options) {
    const TimePoint now = options.clock ? (*options.clock)() : std::chrono::system_clock::now();
    DeliveryReport report;
    const notify::NotifyOptions desktop = options.desktop.value_or(notify::NotifyOptions{});
    report.shown = sendPending(
        store, AlertChannel::Desktop, now,
        [&](const analysis::AlertText& text) {
            return notify::notifyDesktop({.summary = text.title, .body = text.body}, desktop);
        },
        report.lines);

    const auto webhook = store.setting(kWebhookSetting);
    if (!webhook.ok()) {
        report.lines.push_back(webhook.failure->reason);
    } else if (webhook.value) {
        const Text url = *webhook.value;
        report.posted = sendPending(
            store, AlertChannel::Webhook, now,
            [&](const analysis::AlertText& text) {
                return notify::postWebhook(url, {.title = text.title, .body = text.body},
                                           {.timeout = options.webhookTimeout});
            },
            report.lines);
    }
    return report;
}

}  // namespace trevolan::history
