#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "analysis/trend_figures.h"
#include "text/text_types.h"

namespace trevolan::analysis {

using text::Text;

// One of the six counts of a day.
struct Metric {
    std::string_view key;        // the day's member in the trend answer
    std::string_view name;       // grid header, chart series, CSV and JSON name
    std::string_view rateName;   // header of its rate column; empty for the plays, which the rates are per
    std::string_view totalName;  // in the totals text and the JSON totals
    bool chartTimesHundred;      // the chart shows it × 100, so that it can be seen beside the plays
    std::int64_t TrendTotals::*total;
};

// The one list of the six counts. Everything that shows them follows its
// order: the grid's columns, the chart's series, the totals, the exports.
inline constexpr std::array<Metric, 6> kMetrics = {{
    {"vv", "播放", "", "总播放", false, &TrendTotals::plays},
    {"like_cnt", "点赞", "点赞率", "总点赞", true, &TrendTotals::likes},
    {"comment_cnt", "评论", "评论率", "总评论", true, &TrendTotals::comments},
    {"follow_cnt", "关注", "关注率", "总关注", true, &TrendTotals::follows},
    {"download_cnt", "下载", "下载率", "总下载", true, &TrendTotals::downloads},
    {"share_cnt", "分享", "分享率", "总分享", true, &TrendTotals::shares},
}};

// The plays, the count that every rate is a share of.
inline constexpr std::size_t kPlays = 0;

// The day's date: its member in the trend answer, and its grid header (also
// its CSV and JSON name).
inline constexpr std::string_view kDateKey = "date";
inline constexpr std::string_view kDateName = "时间";

}  // namespace trevolan::analysis
