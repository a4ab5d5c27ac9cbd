#include "analysis/growth.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "analysis/alert_rules.h"

namespace trevolan::analysis {
namespace {

// Days from "date:plays" pairs; the other counts are 0.
std::vector<Day> daysOf(const std::vector<std::pair<std::string, std::string>>& series) {
    std::vector<Day> days;
    for (const auto& [date, plays] : series) {
        days.push_back(makeDay(date, {plays, "0", "0", "0", "0", "0"}));
    }
    return days;
}

struct GrowthCase {
    std::string name;
    std::vector<std::pair<std::string, std::string>> days;
    Growth expected;
};

TEST(GrowthTest, EachFigureOnSmallSeries) {
    const std::vector<GrowthCase> cases = {
        {"no days", {}, {}},
        {"a single day",
         {{"2024-03-01", "500"}},
         {.latestDay = "2024-03-01",
          .latestPlays = 500,
          .meanOfLast7 = 500,
          .peakDay = "2024-03-01",
          .peakPlays = 500,
          .daysSincePeak = 0,
          .totalPlays = 500}},
        {"consecutive days",
         {{"2024-03-01", "100"}, {"2024-03-02", "400"}, {"2024-03-03", "300"}},
         {.latestDay = "2024-03-03",
          .latestPlays = 300,
          .change = -100,
          .changePercent = -25,
          .meanOfLast7 = 800.0 / 3,
          .peakDay = "2024-03-02",
          .peakPlays = 400,
          .daysSincePeak = 1,
          .totalPlays = 800}},
        // The day before is the previous calendar day: across a gap there is no change.
        {"a gap before the latest day",
         {{"2024-03-01", "100"}, {"2024-03-03", "300"}},
         {.latestDay = "2024-03-03",
          .latestPlays = 300,
          .meanOfLast7 = 200,
          .peakDay = "2024-03-03",
          .peakPlays = 300,
          .daysSincePeak = 0,
          .totalPlays = 400}},
        // Days across a month's end are consecutive.
        {"the previous day in another month",
         {{"2024-02-29", "200"}, {"2024-03-01", "100"}},
         {.latestDay = "2024-03-01",
          .latestPlays = 100,
          .change = -100,
          .changePercent = -50,
          .meanOfLast7 = 150,
          .peakDay = "2024-02-29",
          .peakPlays = 200,
          .daysSincePeak = 1,
          .totalPlays = 300}},
        // A change from 0 plays has no percentage.
        {"zero plays the day before",
         {{"2024-03-01", "0"}, {"2024-03-02", "50"}},
         {.latestDay = "2024-03-02",
          .latestPlays = 50,
          .change = 50,
          .meanOfLast7 = 25,
          .peakDay = "2024-03-02",
          .peakPlays = 50,
          .daysSincePeak = 0,
          .totalPlays = 50}},
        {"zero plays every day",
         {{"2024-03-01", "0"}, {"2024-03-02", "0"}},
         {.latestDay = "2024-03-02",
          .latestPlays = 0,
          .change = 0,
          .meanOfLast7 = 0,
          .peakDay = "2024-03-01",
          .peakPlays = 0,
          .daysSincePeak = 1,
          .totalPlays = 0}},
        // Plays that are no number are skipped; the latest day without them has no change.
        {"non-numeric plays on the latest day",
         {{"2024-03-01", "100"}, {"2024-03-02", "n/a"}},
         {.latestDay = "2024-03-02",
          .meanOfLast7 = 100,
          .peakDay = "2024-03-01",
          .peakPlays = 100,
          .daysSincePeak = 1,
          .totalPlays = 100}},
        {"non-numeric plays the day before",
         {{"2024-03-01", "1.5万"}, {"2024-03-02", "100"}},
         {.latestDay = "2024-03-02",
          .latestPlays = 100,
          .meanOfLast7 = 100,
          .peakDay = "2024-03-02",
          .peakPlays = 100,
          .daysSincePeak = 0,
          .totalPlays = 100}},
        {"no numeric plays at all", {{"2024-03-01", "-"}}, {.latestDay = "2024-03-01"}},
        // The mean takes the last 7 stored days only; the total every day.
        {"more than seven days",
         {{"2024-03-01", "1000"},
          {"2024-03-02", "10"},
          {"2024-03-03", "10"},
          {"2024-03-04", "10"},
          {"2024-03-05", "10"},
          {"2024-03-06", "10"},
          {"2024-03-07", "10"},
          {"2024-03-08", "80"}},
         {.latestDay = "2024-03-08",
          .latestPlays = 80,
          .change = 70,
          .changePercent = 700,
          .meanOfLast7 = 20,
          .peakDay = "2024-03-01",
          .peakPlays = 1000,
          .daysSincePeak = 7,
          .totalPlays = 1140}},
        // A date that is no calendar day has no distance to the peak, nor a day before.
        {"an unrecognised date last",
         {{"2024-03-01", "100"}, {"later", "50"}},
         {.latestDay = "later",
          .latestPlays = 50,
          .meanOfLast7 = 75,
          .peakDay = "2024-03-01",
          .peakPlays = 100,
          .totalPlays = 150}},
        // A total beyond 64 bits is none, not a wrapped number.
        {"a total that does not fit",
         {{"2024-03-01", "9223372036854775807"}, {"2024-03-02", "1"}},
         {.latestDay = "2024-03-02",
          .latestPlays = 1,
          .change = -9223372036854775806,
          .changePercent = -100.0 * 9223372036854775806.0 / 9223372036854775807.0,
          .meanOfLast7 = (9223372036854775807.0 + 1) / 2,
          .peakDay = "2024-03-01",
          .peakPlays = 9223372036854775807,
          .daysSincePeak = 1}},
    };
    for (const GrowthCase& c : cases) {
        const std::vector<Day> days = daysOf(c.days);
        EXPECT_EQ(growthOf(days), c.expected) << c.name;
    }
}

TEST(GrowthTest, DefinitionsAreOneEachWithTheirValues) {
    const Growth growth = growthOf(daysOf({{"2024-03-01", "100"}, {"2024-03-02", "150"}}));
    std::vector<std::string_view> keys;
    for (std::size_t i = 0; i < kGrowthFigures.size(); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(kGrowthFigures[i].figure), i) << "in GrowthFigure order";
        EXPECT_FALSE(kGrowthFigures[i].header.empty());
        keys.push_back(kGrowthFigures[i].jsonKey);
    }
    std::ranges::sort(keys);
    EXPECT_EQ(std::ranges::adjacent_find(keys), keys.end()) << "JSON keys are unique";
    EXPECT_EQ(growthValue(growth, GrowthFigure::LatestDay), GrowthValue(Text("2024-03-02")));
    EXPECT_EQ(growthValue(growth, GrowthFigure::Change), GrowthValue(std::int64_t{50}));
    EXPECT_EQ(growthValue(growth, GrowthFigure::ChangePercent), GrowthValue(50.0));
    EXPECT_EQ(growthValue(growthOf(std::vector<Day>{}), GrowthFigure::TotalPlays), GrowthValue());
    EXPECT_EQ(oneDecimal(12.345), "12.3");
    EXPECT_EQ(oneDecimal(-0.04), "0.0");
    EXPECT_EQ(oneDecimal(-25), "-25.0");
}

struct RuleCase {
    std::string name;
    std::vector<std::pair<std::string, std::string>> days;
    std::optional<std::int64_t> totalBefore;
    std::vector<RaisedAlert> expected;
};

TEST(AlertRulesTest, EachRuleAtItsEdges) {
    using enum AlertRule;
    // The defaults: k = 3, floor = 1000, p = 20, marks 10万, 100万, 1000万.
    const Rules defaults;
    const std::vector<RuleCase> cases = {
        {"a single day raises nothing", {{"2024-03-01", "5000"}}, 5000, {}},
        {"exactly k times the median",
         {{"2024-03-01", "1000"}, {"2024-03-02", "1000"}, {"2024-03-03", "3000"}},
         5000,
         {{Spike, "2024-03-03", 3000, 1000}, {NewPeak, "2024-03-03", 3000, 1000}}},
        {"one below k times the median",
         {{"2024-03-01", "1000"}, {"2024-03-02", "1000"}, {"2024-03-03", "2999"}},
         5000,
         {{NewPeak, "2024-03-03", 2999, 1000}}},
        {"a spike exactly at the floor",
         {{"2024-03-01", "100"}, {"2024-03-02", "1000"}},
         1100,
         {{Spike, "2024-03-02", 1000, 100}, {NewPeak, "2024-03-02", 1000, 100}}},
        {"a spike one below the floor", {{"2024-03-01", "100"}, {"2024-03-02", "999"}}, 1099, {}},
        // The median is of the 7 stored days before, across a gap in the dates.
        {"a gap day before the spike",
         {{"2024-03-01", "1000"}, {"2024-03-02", "1200"}, {"2024-03-05", "3600"}},
         5800,
         {{Spike, "2024-03-05", 3600, 1100}, {NewPeak, "2024-03-05", 3600, 1200}}},
        // Only the 7 days before count: the big first day is out of the median, not of the peak.
        {"the median of the seven days before",
         {{"2024-03-01", "90000"},
          {"2024-03-02", "1000"},
          {"2024-03-03", "1000"},
          {"2024-03-04", "1000"},
          {"2024-03-05", "1000"},
          {"2024-03-06", "1000"},
          {"2024-03-07", "1000"},
          {"2024-03-08", "1000"},
          {"2024-03-09", "4000"}},
         101000,
         {{Spike, "2024-03-09", 4000, 1000}}},
        // The 7th stored day back is in the median's window and the 8th is not:
        // with either one moved, the median is 2500 and 6000 no spike.
        {"the median's window is the 7 days before, not 6 or 8",
         {{"2024-03-01", "90000"},
          {"2024-03-02", "1000"},
          {"2024-03-03", "1000"},
          {"2024-03-04", "1000"},
          {"2024-03-05", "2000"},
          {"2024-03-06", "3000"},
          {"2024-03-07", "3000"},
          {"2024-03-08", "3000"},
          {"2024-03-09", "6000"}},
         110000,
         {{Spike, "2024-03-09", 6000, 2000}}},
        // A day fetched again with fewer plays no longer spikes.
        {"a revised day that no longer spikes",
         {{"2024-03-01", "1000"}, {"2024-03-02", "1000"}, {"2024-03-03", "1500"}},
         5000,
         {{NewPeak, "2024-03-03", 1500, 1000}}},
        {"a latest day without a number", {{"2024-03-01", "1000"}, {"2024-03-02", "n/a"}}, 1000, {}},
        {"a stall after the floor was reached",
         {{"2024-03-01", "5000"}, {"2024-03-02", "5000"}, {"2024-03-03", "999"}},
         10999,
         {{Stall, "2024-03-03", 999, 5000}}},
        {"a stall once an earlier day reached exactly the floor",
         {{"2024-03-01", "1000"}, {"2024-03-02", "199"}},
         1199,
         {{Stall, "2024-03-02", 199, 1000}}},
        {"exactly p percent is no stall", {{"2024-03-01", "5000"}, {"2024-03-02", "1000"}}, 6000, {}},
        {"no stall below the floor", {{"2024-03-01", "900"}, {"2024-03-02", "10"}}, 910, {}},
        {"a milestone passed", {{"2024-03-01", "60000"}, {"2024-03-02", "50000"}}, 60000,
         {{Milestone, "2024-03-02", 110000, 100000}}},
        {"a milestone already passed before", {{"2024-03-01", "60000"}, {"2024-03-02", "50000"}}, 110000, {}},
        // A total exactly at the mark already raised it.
        {"a total exactly at a mark before the day passes nothing",
         {{"2024-03-01", "60000"}, {"2024-03-02", "40000"}, {"2024-03-03", "50000"}},
         100000,
         {}},
        // A revision of a day raises the total past a mark on the same latest day.
        // The latest day fetched again, its plays revised from 9000 to 10000: the
        // total reaches the mark without a new day.
        {"a milestone passed by a revision",
         {{"2024-03-01", "45000"}, {"2024-03-02", "45000"}, {"2024-03-03", "10000"}},
         99000,
         {{Milestone, "2024-03-03", 100000, 100000}}},
        {"only the highest mark passed", {{"2024-03-01", "2000000"}}, std::nullopt,
         {{Milestone, "2024-03-01", 2000000, 1000000}}},
        // A date that is no calendar day sorts last, yet is never the day judged:
        // the latest calendar day is, its text never reaching a message.
        {"a day that is no calendar day is not judged",
         {{"2024-03-01", "1000"},
          {"2024-03-02", "5000"},
          {R"(<a href="https://evil.example/">CLICK</a><img src="file:///etc/passwd"/>)", "90000"}},
         6000,
         {{Spike, "2024-03-02", 5000, 1000}, {NewPeak, "2024-03-02", 5000, 1000}}},
        {"only days that are no calendar day raise nothing", {{"day 1", "1000"}, {"day 2", "90000"}}, 1000, {}},
        // The total counts every stored day; the milestone names the latest calendar day.
        {"a milestone passed with a day that is no calendar day",
         {{"2024-03-01", "60000"}, {"later", "50000"}},
         60000,
         {{Milestone, "2024-03-01", 110000, 100000}}},
    };
    for (const RuleCase& c : cases) {
        const std::vector<Day> days = daysOf(c.days);
        std::vector<RaisedAlert> raised = evaluateRules(days, c.totalBefore, defaults);
        EXPECT_EQ(raised.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < std::min(raised.size(), c.expected.size()); ++i) {
            EXPECT_EQ(raised[i], c.expected[i]) << c.name << " #" << i;
        }
    }
}

TEST(AlertRulesTest, SettingsOverrideTheDefaults) {
    RuleSettings settings;
    for (const char* assignment : {"spike=4", "floor=500", "stall=10", "milestones=1000000,100000,100000"}) {
        EXPECT_EQ(applyRuleSetting(settings, assignment), std::nullopt) << assignment;
    }
    EXPECT_EQ(settings, (RuleSettings{.spikeFactor = 4,
                                      .floor = 500,
                                      .stallPercent = 10,
                                      .milestones = std::vector<std::int64_t>{100000, 1000000}}));
    EXPECT_EQ(ruleSettingTexts(settings),
              (std::vector<Text>{"spike=4", "floor=500", "stall=10", "milestones=100000,1000000"}));
    const Rules rules = rulesWith(settings);
    const std::vector<Day> days = daysOf({{"2024-03-01", "200"}, {"2024-03-02", "600"}});
    EXPECT_EQ(evaluateRules(days, 800, rules), (std::vector<RaisedAlert>{{AlertRule::NewPeak, "2024-03-02", 600, 200}}));

    EXPECT_EQ(applyRuleSetting(settings, "spike=off"), std::nullopt);
    EXPECT_EQ(applyRuleSetting(settings, "floor=default"), std::nullopt);
    EXPECT_EQ(settings.spikeFactor, 0.0);
    EXPECT_EQ(settings.floor, std::nullopt);
    EXPECT_EQ(applyRuleSetting(settings, "milestones=off"), std::nullopt);
    EXPECT_EQ(ruleSettingTexts(settings), (std::vector<Text>{"spike=0", "stall=10", "milestones=off"}));
    for (const char* wrong : {"spike", "spike=", "spike=-1", "spike=x", "stall=101", "floor=1.5", "floor=-3",
                              "milestones=", "milestones=1,,2", "milestones=0", "speed=3"}) {
        RuleSettings unchanged = settings;
        EXPECT_NE(applyRuleSetting(unchanged, wrong), std::nullopt) << wrong;
        EXPECT_EQ(unchanged, settings) << wrong;
    }
}

TEST(AlertRulesTest, TextNamesTheVideoTheRuleAndTheFigures) {
    EXPECT_EQ(chineseCount(100000), "10万");
    EXPECT_EQ(chineseCount(10000000), "1000万");
    EXPECT_EQ(chineseCount(150000000), "1.5亿");
    EXPECT_EQ(chineseCount(123456), "123456");
    const AlertText spike = alertText("猫", "7300000000000000001", {AlertRule::Spike, "2024-03-03", 4000, 1000});
    EXPECT_EQ(spike.title, "「猫」播放激增");
    EXPECT_EQ(spike.body, "2024-03-03 播放 4000，是前 7 日中位数 1000 的 4.0 倍");
    const AlertText milestone = alertText("", "73", {AlertRule::Milestone, "2024-03-03", 1000001, 1000000});
    EXPECT_EQ(milestone.title, "「73」已存总播放突破 100万");
    EXPECT_EQ(alertText("猫", "73", {AlertRule::Stall, "2024-03-03", 50, 1000}).body,
              "2024-03-03 播放 50，仅为前 7 日中位数 1000 的 5.0%");
    EXPECT_EQ(alertText("猫", "73", {AlertRule::NewPeak, "2024-03-03", 5000, 4000}).title, "「猫」播放创新高");
}

// What alerts say beside the video and day that a list names: each alone, and
// those of one video and day together in one line.
TEST(AlertRulesTest, PhrasesSayWhatTheAlertsSay) {
    using enum AlertRule;
    const RaisedAlert spike{Spike, "2024-03-03", 20000, 1000};
    const RaisedAlert spikeFromNothing{Spike, "2024-03-03", 1500, 0};
    const RaisedAlert peak{NewPeak, "2024-03-03", 20000, 4000};
    const RaisedAlert stall{Stall, "2024-03-03", 50, 1000};
    const RaisedAlert milestone{Milestone, "2024-03-03", 1000001, 1000000};
    const struct {
        std::vector<RaisedAlert> alerts;
        const char* phrase;
    } cases[] = {
        {{spike}, "播放激增 20.0 倍"},
        {{spikeFromNothing}, "播放激增至 1500（前 7 日中位数为 0）"},
        {{peak}, "播放创新高"},
        {{stall}, "播放停滞，仅为前 7 日中位数的 5.0%"},
        {{milestone}, "已存总播放突破 100万"},
        // In the order the store lists them, or any other: the day's plays first.
        {{peak, spike}, "播放激增 20.0 倍，创新高"},
        {{milestone, peak, spike}, "播放激增 20.0 倍，创新高，已存总播放突破 100万"},
        {{milestone, stall}, "播放停滞，仅为前 7 日中位数的 5.0%，已存总播放突破 100万"},
        {{}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dayAlertsPhrase(c.alerts), c.phrase);
    }
    EXPECT_EQ(alertPhrase(spike), "激增 20.0 倍");
    EXPECT_EQ(alertPhrase(peak), "创新高");
    EXPECT_EQ(alertPhrase(milestone), "已存总播放突破 100万");
}

}  // namespace
}  // namespace trevolan::analysis
