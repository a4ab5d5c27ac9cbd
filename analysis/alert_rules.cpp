#include "analysis/alert_rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <variant>

#include "analysis/growth.h"

namespace trevolan::analysis {

namespace {

// The plays of the stored days before the latest, at most kRecentDays of
// them, as numbers; days without a whole number are left out.
std::vector<std::int64_t> playsBefore(std::span<const DayPlays> days) {
    std::vector<std::int64_t> plays;
    const std::size_t end = days.size() - 1;
    const std::size_t begin = end > kRecentDays ? end - kRecentDays : 0;
    for (std::size_t i = begin; i < end; ++i) {
        if (const auto value = days[i].plays) {
            plays.push_back(*value);
        }
    }
    return plays;
}

double medianOf(std::vector<std::int64_t> values) {
    std::ranges::sort(values);
    const std::size_t middle = values.size() / 2;
    if (values.size() % 2 == 1) {
        return static_cast<double>(values[middle]);
    }
    return (static_cast<double>(values[middle - 1]) + static_cast<double>(values[middle])) / 2;
}

std::optional<double> numberOf(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
        value < 0) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::int64_t> wholeOf(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

Text numberText(double value) {
    if (value == std::floor(value) && std::abs(value) < 1e15) {
        return std::to_string(static_cast<std::int64_t>(value));
    }
    return oneDecimal(value);
}

}  // namespace

const AlertRuleName& alertRuleName(AlertRule rule) {
    return kAlertRules[static_cast<std::size_t>(rule)];
}

std::optional<AlertRule> alertRuleOfKey(std::string_view key) {
    for (const AlertRuleName& name : kAlertRules) {
        if (name.key == key) {
            return name.rule;
        }
    }
    return std::nullopt;
}

Rules rulesWith(const RuleSettings& overrides) {
    Rules rules;
    rules.spikeFactor = overrides.spikeFactor.value_or(rules.spikeFactor);
    rules.floor = overrides.floor.value_or(rules.floor);
    rules.stallPercent = overrides.stallPercent.value_or(rules.stallPercent);
    if (overrides.milestones) {
        rules.milestones = *overrides.milestones;
    }
    return rules;
}

std::optional<Text> applyRuleSetting(RuleSettings& settings, std::string_view assignment) {
    const std::size_t equals = assignment.find('=');
    if (equals == std::string_view::npos) {
        return "“" + Text(assignment) + "”不是 规则=值 的形式（规则：spike、floor、stall、milestones）";
    }
    const std::string_view name = assignment.substr(0, equals);
    const std::string_view value = assignment.substr(equals + 1);
    const bool reset = value == "default";
    const bool off = value == "off";
    if (name == "spike" || name == "stall") {
        std::optional<double>& member = name == "spike" ? settings.spikeFactor : settings.stallPercent;
        const std::optional<double> number = off ? 0.0 : numberOf(value);
        if (reset) {
            member.reset();
        } else if (!number || (name == "stall" && *number > 100)) {
            return "“" + Text(assignment) + "”：" + Text(name) +
                   (name == "spike" ? " 要一个不小于 0 的倍数" : " 要 0 到 100 之间的百分数") + "，或 off、default";
        } else {
            member = number;
        }
    } else if (name == "floor") {
        const std::optional<std::int64_t> number = wholeOf(value);
        if (reset) {
            settings.floor.reset();
        } else if (!number) {
            return "“" + Text(assignment) + "”：floor 要一个不小于 0 的整数播放数，或 default";
        } else {
            settings.floor = number;
        }
    } else if (name == "milestones") {
        std::vector<std::int64_t> marks;
        for (std::size_t at = 0; !off && !reset && at <= value.size();) {
            const std::size_t comma = std::min(value.find(',', at), value.size());
            const std::optional<std::int64_t> mark = wholeOf(value.substr(at, comma - at));
            if (!mark || *mark == 0) {
                return "“" + Text(assignment) + "”：milestones 要用逗号隔开的正整数，如 100000,1000000，或 off、default";
            }
            marks.push_back(*mark);
            at = comma + 1;
        }
        std::ranges::sort(marks);
        marks.erase(std::ranges::unique(marks).begin(), marks.end());
        if (reset) {
            settings.milestones.reset();
        } else {
            settings.milestones = std::move(marks);
        }
    } else {
        return "没有规则“" + Text(name) + "”：可设 spike、floor、stall、milestones";
    }
    return std::nullopt;
}

std::vector<Text> ruleSettingTexts(const RuleSettings& settings) {
    std::vector<Text> texts;
    if (settings.spikeFactor) {
        texts.push_back("spike=" + numberText(*settings.spikeFactor));
    }
    if (settings.floor) {
        texts.push_back("floor=" + std::to_string(*settings.floor));
    }
    if (settings.stallPercent) {
        texts.push_back("stall=" + numberText(*settings.stallPercent));
    }
    if (settings.milestones) {
        Text list;
        for (const std::int64_t mark : *settings.milestones) {
            list += (list.empty() ? "" : ",") + std::to_string(mark);
        }
        texts.push_back("milestones=" + (list.empty() ? Text("off") : list));
    }
    return texts;
}

std::vector<RaisedAlert> evaluateRules(std::span<const Day> days, std::optional<std::int64_t> totalBefore,
                                       const Rules& rules) {
    return evaluateRules(playsOf(days), totalBefore, rules);
}

std::vector<RaisedAlert> evaluateRules(std::span<const DayPlays> days, std::optional<std::int64_t> totalBefore,
                                       const Rules& rules) {
    std::vector<RaisedAlert> alerts;
    // The total is of every stored day, as the store keeps it.
    std::int64_t sum = 0;
    bool sumFits = true;
    bool anyPlays = false;
    for (const DayPlays& stored : days) {
        if (const auto plays = stored.plays) {
            sumFits = sumFits && !__builtin_add_overflow(sum, *plays, &sum);
            anyPlays = true;
        }
    }
    const bool totalKnown = sumFits && anyPlays;
    // Only a calendar day is judged: a date that is no date sorts after every
    // day and would otherwise pass for the latest, its text carried into
    // every message. Such days are left out of the median and the peak too.
    while (!days.empty() && !std::holds_alternative<CalendarDate>(days.back().key)) {
        days = days.first(days.size() - 1);
    }
    if (days.empty()) {
        return alerts;
    }
    // One pass over the days before the latest: whether one reached the
    // floor, and their most plays.
    bool reachedFloor = false;
    std::optional<std::int64_t> earlierPeak;
    for (const DayPlays& earlier : days.first(days.size() - 1)) {
        if (const auto plays = earlier.plays) {
            reachedFloor = reachedFloor || *plays >= rules.floor;
            earlierPeak = std::max(earlierPeak.value_or(*plays), *plays);
        }
    }

    const Text day = keyText(days.back().key);
    const std::optional<std::int64_t> plays = days.back().plays;
    const std::vector<std::int64_t> before = playsBefore(days);
    if (plays && !before.empty()) {
        const double median = medianOf(before);
        const auto latest = static_cast<double>(*plays);
        if (rules.spikeFactor > 0 && *plays >= rules.floor && latest >= rules.spikeFactor * median) {
            alerts.push_back({.rule = AlertRule::Spike, .day = day, .value = *plays, .reference = median});
        }
        if (rules.stallPercent > 0 && reachedFloor && latest * 100 < rules.stallPercent * median) {
            alerts.push_back({.rule = AlertRule::Stall, .day = day, .value = *plays, .reference = median});
        }
        if (earlierPeak && *plays > *earlierPeak && *plays >= rules.floor) {
            alerts.push_back({.rule = AlertRule::NewPeak,
                              .day = day,
                              .value = *plays,
                              .reference = static_cast<double>(*earlierPeak)});
        }
    }
    const std::int64_t was = totalBefore.value_or(0);
    if (totalKnown) {
        std::optional<std::int64_t> passed;
        for (const std::int64_t mark : rules.milestones) {
            if (was < mark && mark <= sum) {
                passed = std::max(passed.value_or(mark), mark);
            }
        }
        if (passed) {
            alerts.push_back(
                {.rule = AlertRule::Milestone, .day = day, .value = sum, .reference = static_cast<double>(*passed)});
        }
    }
    return alerts;
}

Text chineseCount(std::int64_t count) {
    constexpr std::int64_t kYi = 100'000'000;
    constexpr std::int64_t kWan = 10'000;
    if (count >= kYi && count % (kYi / 10) == 0) {
        return count % kYi == 0 ? std::to_string(count / kYi) + "亿" : oneDecimal(static_cast<double>(count) / kYi) + "亿";
    }
    if (count >= kWan && count % kWan == 0) {
        return std::to_string(count / kWan) + "万";
    }
    return std::to_string(count);
}

AlertText alertText(std::string_view videoTitle, std::string_view videoId, const RaisedAlert& alert) {
    const Text who = "「" + Text(videoTitle.empty() ? videoId : videoTitle) + "」";
    const Text value = std::to_string(alert.value);
    const Text reference = numberText(alert.reference);
    switch (alert.rule) {
    case AlertRule::Spike: {
        const Text times = alert.reference > 0 ? "，是前 7 日中位数 " + reference + " 的 " +
                                                     oneDecimal(static_cast<double>(alert.value) / alert.reference) + " 倍"
                                               : "，前 7 日中位数为 0";
        return {who + "播放激增", alert.day + " 播放 " + value + times};
    }
    case AlertRule::Milestone:
        return {who + "已存总播放突破 " + chineseCount(static_cast<std::int64_t>(alert.reference)),
                "截至 " + alert.day + "，已存各日播放合计 " + value};
    case AlertRule::Stall:
        return {who + "播放停滞",
                alert.day + " 播放 " + value + "，仅为前 7 日中位数 " + reference + " 的 " +
                    oneDecimal(100.0 * static_cast<double>(alert.value) / alert.reference) + "%"};
    case AlertRule::NewPeak:
        return {who + "播放创新高", alert.day + " 播放 " + value + "，此前最高 " + reference};
    }
    return {who, alert.day};
}

Text alertPhrase(const RaisedAlert& alert) {
    switch (alert.rule) {
    case AlertRule::Spike:
        if (alert.reference > 0) {
            return "激增 " + oneDecimal(static_cast<double>(alert.value) / alert.reference) + " 倍";
        }
        return "激增至 " + std::to_string(alert.value) + "（前 7 日中位数为 0）";
    case AlertRule::Milestone:
        return "已存总播放突破 " + chineseCount(static_cast<std::int64_t>(alert.reference));
    case AlertRule::Stall:
        return "停滞，仅为前 7 日中位数的 " + oneDecimal(100.0 * static_cast<double>(alert.value) / alert.reference) +
               "%";
    case AlertRule::NewPeak:
        return "创新高";
    }
    return {};
}

Text dayAlertsPhrase(std::span<const RaisedAlert> alerts) {
    // The rules of the day's plays, which share one "播放", then the total.
    static constexpr std::array<AlertRule, 4> kOrder = {AlertRule::Spike, AlertRule::NewPeak, AlertRule::Stall,
                                                        AlertRule::Milestone};
    Text phrase;
    for (const AlertRule rule : kOrder) {
        const auto alert = std::ranges::find(alerts, rule, &RaisedAlert::rule);
        if (alert == alerts.end()) {
            continue;
        }
        if (!phrase.empty()) {
            phrase += "，";
        } else if (rule != AlertRule::Milestone) {
            phrase += "播放";
        }
        phrase += alertPhrase(*alert);
    }
    return phrase;
}

}  // namespace trevolan::analysis
