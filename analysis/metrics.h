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
    std::string_view key;           // the day's member in the trend answer
    std::string_view name;          // grid header, chart series and CSV name
    std::string_view rateName;      // header of its rate column; empty for the plays, which the rates are per
    std::string_view totalName;     // in the totals text
    std::string_view jsonName;      // its member in every JSON the programs write (rows, totals, latest)
    std::string_view rateJsonName;  // its rate's member in a JSON row; empty for the plays
    bool chartTimesHundred;         // the chart shows it × 100, so that it can be seen beside the plays
    std::int64_t TrendTotals::*total;
};

// The one list of the six counts. Everything that shows them follows its
// order: the grid's columns, the chart's series, the totals, the exports.
inline constexpr std::array<Metric, 6> kMetrics = {{
    {"vv", "播放", "", "总播放", "plays", "", false, &TrendTotals::plays},
    {"like_cnt", "点赞", "点赞率", "总点赞", "likes", "likeRate", true, &TrendTotals::likes},
    {"comment_cnt", "评论", "评论率", "总评论", "comments", "commentRate", true, &TrendTotals::comments},
    {"follow_cnt", "关注", "关注率", "总关注", "follows", "followRate", true, &TrendTotals::follows},
    {"download_cnt", "下载", "下载率", "总下载", "downloads", "downloadRate", true, &TrendTotals::downloads},
    {"share_cnt", "分享", "分享率", "总分享", "shares", "shareRate", true, &TrendTotals::shares},
}};

// The plays, the count that every rate is a share of.
inline constexpr std::size_t kPlays = 0;

// The day's date: its member in the trend answer, its grid header (also its
// CSV name), and its member in a JSON row.
inline constexpr std::string_view kDateKey = "date";
inline constexpr std::string_view kDateName = "时间";
inline constexpr std::string_view kDateJsonName = "date";

}  // namespace trevolan::analysis
