#include "analysis/radar_queries.h"

#include <array>
#include <string>

#include "analysis/trend_figures.h"
#include "http/object_request.h"
#include "script/json_document.h"
#include "text/code_page.h"

namespace trevolan::analysis {
namespace {

Text fetchText(const Text& url, const AnalysisContext& context) {
    return text::bytesAsText(http::httpObjectRequest(url, {.timeoutSeconds = context.hooks.timeoutSeconds,
                                                           .whileWaiting = context.hooks.whileWaiting,
                                                           .cancelRequested = context.hooks.cancelRequested}));
}

struct InfoField {
    InfoLabel label;
    const char* path;
    const char* prefix;
};

constexpr std::array<InfoField, 6> kInfoFields = {{
    {InfoLabel::Title, "data.item_title", "标题："},
    {InfoLabel::Author, "data.author_nickname", "作者："},
    {InfoLabel::PublishTime, "data.create_time", "发布时间："},
    {InfoLabel::Category, "data.first_level_label_name", "视频分类："},
    {InfoLabel::MusicAuthor, "data.music_author_name", "音乐作者："},
    {InfoLabel::MusicTitle, "data.music_title", "音乐名称："},
}};

// The members of one day, read in this order.
struct DayTexts {
    Text comments;
    Text date;
    Text downloads;
    Text likes;
    Text plays;
    Text shares;
    Text follows;
};

DayTexts readDay(const script::JsonDocument& document, int index) {
    const Text element = "data[" + std::to_string(index) + "].";
    DayTexts day;
    day.comments = document.readText(element + "comment_cnt");
    day.date = document.readText(element + "date");
    day.downloads = document.readText(element + "download_cnt");
    day.likes = document.readText(element + "like_cnt");
    day.plays = document.readText(element + "vv");
    day.shares = document.readText(element + "share_cnt");
    day.follows = document.readText(element + "follow_cnt");
    return day;
}

void appendDayRow(GridModel& grid, const DayTexts& day) {
    // A day without plays gets empty rate cells: there is no rate to show.
    const std::array<Text, kGridColumns> cells = {
        day.date,
        day.plays,
        day.likes,
        day.comments,
        day.follows,
        day.downloads,
        day.shares,
        rateText(day.likes, day.plays),
        rateText(day.comments, day.plays),
        rateText(day.follows, day.plays),
        rateText(day.downloads, day.plays),
        rateText(day.shares, day.plays),
    };
    const int row = grid.gridRowCount();
    grid.appendRow();
    for (int column = 0; column < kGridColumns; ++column) {
        grid.setCell(row, column, cells[static_cast<std::size_t>(column)]);
    }
}

void addDay(TrendTotals& totals, const DayTexts& day) {
    totals.plays = addToTotal(totals.plays, day.plays);
    totals.likes = addToTotal(totals.likes, day.likes);
    totals.comments = addToTotal(totals.comments, day.comments);
    totals.follows = addToTotal(totals.follows, day.follows);
    totals.downloads = addToTotal(totals.downloads, day.downloads);
    totals.shares = addToTotal(totals.shares, day.shares);
}

}  // namespace

Text infoEndpoint(const Text& id, const AnalysisSettings& settings) {
    return settings.radarApiOrigin + "/creative_radar_api/v1/douyin/info?item_id=" + encodeUrlComponent(id);
}

Text trendEndpoint(const Text& id, int period, const AnalysisSettings& settings) {
    return settings.radarApiOrigin + "/creative_radar_api/v1/douyin/trend?item_id=" + encodeUrlComponent(id) +
           "&period_type=" + std::to_string(period);
}

Text fetchVideoInfo(const Text& id, const AnalysisContext& context) {
    return text::utf8ToLocal(fetchText(infoEndpoint(id, context.settings), context));
}

void showVideoInfo(AnalysisView& view, const Text& id, const AnalysisContext& context) {
    showVideoInfoAnswer(view, fetchVideoInfo(id, context));
}

void showVideoInfoAnswer(AnalysisView& view, const Text& answer) {
    script::JsonDocument document;
    document.clear();
    document.parse(answer);
    std::array<Text, kInfoFields.size()> values;
    for (std::size_t i = 0; i < kInfoFields.size(); ++i) {
        values[i] = document.readText(kInfoFields[i].path);
    }
    for (std::size_t i = 0; i < kInfoFields.size(); ++i) {
        view.setInfoLabel(kInfoFields[i].label, kInfoFields[i].prefix + values[i]);
    }
}

Text fetchTrend(const Text& id, int period, const AnalysisContext& context) {
    return fetchText(trendEndpoint(id, period, context.settings), context);
}

void fillTrendGrid(AnalysisView& view, const Text& id, const AnalysisContext& context) {
    fillTrendGridAnswer(view, fetchTrend(id, periodType(view.selectedPeriodIndex()), context));
}

void fillTrendGridAnswer(AnalysisView& view, const Text& answer) {
    script::JsonDocument document;
    document.clear();
    document.parse(answer);
    const int days = document.count("data");
    TrendTotals totals;
    for (int k = 0; k < days; ++k) {
        const DayTexts day = readDay(document, k);
        appendDayRow(view.grid(), day);
        addDay(totals, day);
    }
    view.setTotalsText(totalsText(totals));
}

}  // namespace trevolan::analysis
