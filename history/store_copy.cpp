/*
 * Merges one store into another through the stores' own operations. For each source video it reads
 * the days of both sides, records the ones the target needs, then carries over the watch flag and
 * rule settings; alerts and desktop marks follow after the last video. Every step passes one check
 * that puts a failure into the shared result, where the counts gather too. No transaction spans
 * the steps.
 */
#include "history/store_copy.h"

#include <algorithm>
#include <map>

#include "analysis/alert_rules.h"

namespace trevolan::history {

namespace {

// Carries a step's failure over to the merge's result, whatever the step's value type; the counts
// so far stay in place.
template <typename T>
bool failed(const Result<T>& step, Result<CopySummary>& result) {
    if (!step.ok()) {
        result.failure = step.failure;
        return true;
    }
    return false;
}

}  // namespace

Result<CopySummary> copyHistory(HistoryStore& source, HistoryStore& target) {
    Result<CopySummary> result;
    CopySummary& summary = result.value;
    const auto videos = source.videos();
    if (failed(videos, result)) {
        return result;
    }
    for (const VideoSummary& video : videos.value) {
        ++summary.videos;
        const auto from = source.days(video.videoId);
        const auto into = target.days(video.videoId);
        if (failed(from, result) || failed(into, result)) {
            return result;
        }
        // The days to write, by when they were fetched: each group is recorded
        // as one analysis made at that time, so that it keeps its fetch time.
        std::map<TimePoint, std::vector<analysis::Day>> writes;
        // Counts go up before anything is recorded, so after a failed record they can include days
        // that were not written.
        for (const StoredDay& day : from.value) {
            const auto held = std::find_if(into.value.begin(), into.value.end(),
                                           [&](const StoredDay& stored) { return stored.day.key == day.day.key; });
            if (held == into.value.end()) {
                ++summary.newDays;
            } else if (held->fetchedAt < day.fetchedAt) {
                ++summary.replacedDays;
            } else {
                // With the target's day fetched at 10:00, a source day of 09:00 adds 1 and one of
                // 10:00 adds 0; neither is written.
                summary.keptDays += held->fetchedAt > day.fetchedAt ? 1 : 0;
                continue;
            }
            writes[day.fetchedAt].push_back(day.day);
        }
        // Two days fetched at 09:00 and one at 10:00 make two calls, the earlier time first.
        for (const auto& [fetchedAt, days] : writes) {
            const auto recorded = target.record(
                {.videoId = video.videoId, .labels = video.labels, .days = days, .analysedAt = fetchedAt});
            if (failed(recorded, result)) {
                return result;
            }
        }
        if (video.watched) {
            const auto watched = target.watch(std::span(&video.videoId, 1));
            if (failed(watched, result)) {
                return result;
            }
            summary.watched += watched.value;
        }
        const auto settings = source.ruleSettings(video.videoId);
        if (failed(settings, result)) {
            return result;
        }
        if (!analysis::ruleSettingTexts(settings.value).empty()) {
            const auto held = target.ruleSettings(video.videoId);
            if (failed(held, result)) {
                return result;
            }
            // One override in the target keeps its whole set: the two are never mixed setting by
            // setting.
            if (analysis::ruleSettingTexts(held.value).empty()) {
                const auto written = target.setRuleSettings(video.videoId, settings.value);
                if (failed(written, result)) {
                    return result;
                }
            }
        }
    }
    const auto alerts = source.alerts({});
    if (failed(alerts, result)) {
        return result;
    }
    const auto added = target.putAlerts(alerts.value);
    if (failed(added, result)) {
        return result;
    }
    summary.alerts = added.value;
    // Who was shown each alert on their desktop, each person's mark as theirs.
    const auto marks = source.desktopMarks();
    if (failed(marks, result)) {
        return result;
    }
    // Comes after putAlerts, so that the alerts these marks belong to are there first.
    const auto marked = target.putDesktopMarks(marks.value);
    if (failed(marked, result)) {
        return result;
    }
    return result;
}

}  // namespace trevolan::history
