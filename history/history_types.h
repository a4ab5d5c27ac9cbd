#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "analysis/alert_rules.h"
#include "analysis/day.h"
#include "analysis/growth.h"
#include "text/text_types.h"

namespace trevolan::history {

using text::Text;
using TimePoint = std::chrono::system_clock::time_point;

// The six labels of a video, unprefixed, as the analysis shows them.
struct VideoLabels {
    Text title;
    Text author;
    Text publishTime;
    Text category;
    Text musicAuthor;
    Text musicTitle;

    friend bool operator==(const VideoLabels&, const VideoLabels&) = default;
};

// One analysis to remember: the video, its labels, its days and when it ran.
struct AnalysisRecord {
    Text videoId;
    VideoLabels labels;
    std::vector<analysis::Day> days;
    TimePoint analysedAt;
};

// What recording an analysis changed.
struct RecordSummary {
    bool recorded = false;  // false for an analysis without day rows
    int newDays = 0;        // days the store did not hold before
    int daysStored = 0;     // the video's days after the analysis
    // The alerts this recording raised: a watched video's, each once per
    // video, day and rule however often its days are recorded.
    std::vector<analysis::RaisedAlert> alerts;

    friend bool operator==(const RecordSummary&, const RecordSummary&) = default;
};

// One stored day of a video: the day as last received, and when.
struct StoredDay {
    analysis::Day day;
    TimePoint fetchedAt;

    friend bool operator==(const StoredDay&, const StoredDay&) = default;
};

// One stored video, for the list of videos and the watch list. First and last
// day are the ends of the date order (see HistoryStore::days); a video that is
// watched but was never analysed has no days and no analysed times.
struct VideoSummary {
    Text videoId;
    VideoLabels labels;
    int daysStored = 0;
    std::optional<Text> firstDay;
    std::optional<Text> lastDay;
    std::optional<Text> latestPlays;  // plays of the last day
    std::optional<TimePoint> firstAnalysed;
    std::optional<TimePoint> lastAnalysed;
    bool watched = false;
    analysis::Growth growth;  // of the plays of the stored days
    int newAlerts = 0;        // alerts not delivered yet

    friend bool operator==(const VideoSummary&, const VideoSummary&) = default;
};

// One alert kept in the history.
struct StoredAlert {
    std::int64_t id = 0;
    Text videoId;
    Text title;  // the video's title as stored
    analysis::RaisedAlert alert;
    TimePoint raisedAt;
    // When it was shown on the desktop of the person using the store; none:
    // not shown to them yet. Each person has their own mark.
    std::optional<TimePoint> deliveredAt;
    std::optional<TimePoint> postedAt;  // none: not posted to the webhook yet (the team's mark)

    friend bool operator==(const StoredAlert&, const StoredAlert&) = default;
};

// Who was shown an alert on their desktop, and when: the alert by its video,
// day and rule (its key, "spike"), and the person as user@host. An alert
// shown before each person had a mark of their own (an earlier layout)
// counts as shown to everyone: no person.
struct DesktopMark {
    Text videoId;
    Text day;
    Text rule;
    std::optional<Text> person;
    TimePoint shownAt;

    friend bool operator==(const DesktopMark&, const DesktopMark&) = default;
};

// Which alerts to list: every one, or those not shown to this person yet
// with those raised since a time.
struct AlertQuery {
    std::optional<TimePoint> raisedSince;  // none: every alert
};

// The ways an alert leaves the program, each kept apart: one that reached the
// desktop but not the webhook is posted again, and the other way round.
enum class AlertChannel {
    Desktop,  // a notification over the session D-Bus: each person's own
    Webhook,  // a post to the configured webhook: once for the team
};

}  // namespace trevolan::history
