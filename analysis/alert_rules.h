#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "analysis/day.h"
#include "analysis/growth.h"
#include "text/text_types.h"

namespace trevolan::analysis {

using text::Text;

// The rules that raise an alert about a watched video, each judged on its
// latest stored day.
enum class AlertRule {
    Spike,      // plays at least k × the median of the 7 stored days before, and at least the floor
    Milestone,  // the stored total passed a mark with this recording
    Stall,      // plays under p% of that median, once some earlier day reached the floor
    NewPeak,    // more plays than any earlier day, and at least the floor
};

struct AlertRuleName {
    AlertRule rule;
    std::string_view key;   // as stored, in JSON and on the command line
    std::string_view name;  // as the tables and messages say it
};

inline constexpr std::array<AlertRuleName, 4> kAlertRules = {{
    {AlertRule::Spike, "spike", "激增"},
    {AlertRule::Milestone, "milestone", "里程碑"},
    {AlertRule::Stall, "stall", "停滞"},
    {AlertRule::NewPeak, "peak", "新高"},
}};

const AlertRuleName& alertRuleName(AlertRule rule);
std::optional<AlertRule> alertRuleOfKey(std::string_view key);

// What a user may change for one video; each unset member keeps its default.
struct RuleSettings {
    std::optional<double> spikeFactor;   // k; 0 turns the spike rule off
    std::optional<std::int64_t> floor;   // plays a day must reach
    std::optional<double> stallPercent;  // p; 0 turns the stall rule off
    std::optional<std::vector<std::int64_t>> milestones;  // empty turns the milestone rule off

    friend bool operator==(const RuleSettings&, const RuleSettings&) = default;
};

inline constexpr double kDefaultSpikeFactor = 3;
inline constexpr std::int64_t kDefaultFloor = 1000;
inline constexpr double kDefaultStallPercent = 20;
inline constexpr std::array<std::int64_t, 3> kDefaultMilestones = {100'000, 1'000'000, 10'000'000};

// The settings with every member set: the overrides over the defaults.
struct Rules {
    double spikeFactor = kDefaultSpikeFactor;
    std::int64_t floor = kDefaultFloor;
    double stallPercent = kDefaultStallPercent;
    std::vector<std::int64_t> milestones{kDefaultMilestones.begin(), kDefaultMilestones.end()};
};

Rules rulesWith(const RuleSettings& overrides);

// The names of the settings, as `watch set` takes them: spike, floor, stall, milestones.
inline constexpr std::array<std::string_view, 4> kRuleSettingNames = {"spike", "floor", "stall", "milestones"};

// Sets one setting from NAME=VALUE (VALUE "default" clears the override);
// a line saying what is wrong otherwise, in Chinese.
std::optional<Text> applyRuleSetting(RuleSettings& settings, std::string_view assignment);

// The settings that are overridden, as NAME=VALUE texts that applyRuleSetting reads back.
std::vector<Text> ruleSettingTexts(const RuleSettings& settings);

// One alert the rules raise on the latest day.
struct RaisedAlert {
    AlertRule rule;
    Text day;                 // the latest day's key text
    std::int64_t value = 0;   // the day's plays; for a milestone, the stored total
    double reference = 0;     // the median (spike, stall), the mark (milestone), the earlier peak (new peak)

    friend bool operator==(const RaisedAlert&, const RaisedAlert&) = default;
};

// The alerts that days in date order raise, judged on the latest calendar
// day: days whose date is no calendar day (they sort last) are never judged
// nor counted in the median or the peak, only in the total. `totalBefore` is
// the stored total of plays before this recording (none: nothing was stored).
// A milestone raises only the highest mark passed.
std::vector<RaisedAlert> evaluateRules(std::span<const DayPlays> days, std::optional<std::int64_t> totalBefore,
                                       const Rules& rules);
std::vector<RaisedAlert> evaluateRules(std::span<const Day> days, std::optional<std::int64_t> totalBefore,
                                       const Rules& rules);

// A count as Chinese texts write round ones: "10万", "1000万", "1.5亿"; digits otherwise.
Text chineseCount(std::int64_t count);

// An alert as a person reads it: a title naming the video and the rule, and a
// body with the day and the figures. Every sink (the list, the window's
// tooltip, a notification, a webhook) says the same.
struct AlertText {
    Text title;
    Text body;
};

AlertText alertText(std::string_view videoTitle, std::string_view videoId, const RaisedAlert& alert);

// What one alert says, for a list that names the video and the day beside it:
// "激增 20.0 倍", "创新高", "停滞，仅为前 7 日中位数的 5.0%", "已存总播放突破 100万".
Text alertPhrase(const RaisedAlert& alert);

// What the alerts of one video and day say together, in one line: "播放激增
// 20.0 倍，创新高". The day's plays come first and the stored total last;
// each rule is said once.
Text dayAlertsPhrase(std::span<const RaisedAlert> alerts);

}  // namespace trevolan::analysis
