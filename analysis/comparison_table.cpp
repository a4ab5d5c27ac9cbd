#include "analysis/comparison_table.h"

#include <string>

#include "analysis/comparison_chart.h"
#include "analysis/figures_export.h"
#include "analysis/json_writer.h"
#include "analysis/video_figures.h"

namespace trevolan::analysis {

std::vector<Text> gridRowOfDay(const ComparedDay& day) {
    return dayRow(day.date, day.counts);
}

std::vector<ComparisonRow> comparisonRows(const ComparisonInput& videos) {
    std::vector<ComparisonRow> rows;
    for (const ComparedVideo& video : videos) {
        ComparisonRow row{.id = video.id, .title = video.title, .days = static_cast<int>(video.days.size())};
        for (const ComparedDay& day : video.days) {
            for (std::size_t i = 0; i < kMetrics.size(); ++i) {
                std::int64_t& total = row.totals.*kMetrics[i].total;
                total = addToTotal(total, day.counts[i]);
            }
        }
        if (!video.days.empty()) {
            row.firstDay = video.days.front().date;
            row.lastDay = video.days.back().date;
            row.latest = video.days.back().counts;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

Rows comparisonTableRows(const ComparisonInput& videos) {
    std::vector<Text> header = {"标题", "视频id", "天数", "首日", "最新日"};
    for (const Metric& metric : kMetrics) {
        header.emplace_back(metric.totalName);
    }
    for (const Metric& metric : kMetrics) {
        header.push_back("最新" + Text(metric.name));
    }
    Rows table{std::move(header)};
    for (const ComparisonRow& row : comparisonRows(videos)) {
        std::vector<Text> cells = {cutTitle(row.title, kTableTitleWidth), row.id, std::to_string(row.days),
                                   row.firstDay, row.lastDay};
        for (const Metric& metric : kMetrics) {
            cells.push_back(std::to_string(row.totals.*metric.total));
        }
        cells.insert(cells.end(), row.latest.begin(), row.latest.end());
        table.push_back(std::move(cells));
    }
    return table;
}

Text comparisonTableText(const ComparisonInput& videos) {
    return alignedTable(comparisonTableRows(videos));
}

Text comparisonCsv(const ComparisonInput& videos, const ComparisonCsvOptions& options) {
    Text out = options.byteOrderMark.value_or(false) ? "\xEF\xBB\xBF" : "";
    out += figuresCsvHeader();
    for (const ComparedVideo& video : videos) {
        VideoFigures figures{.id = video.id};
        for (const ComparedDay& day : video.days) {
            figures.rows.push_back(gridRowOfDay(day));
        }
        out += figuresCsvRecords(figures);
    }
    return out;
}

Text comparisonJson(const ComparisonInput& videos) {
    Text out = "[";
    const std::vector<ComparisonRow> rows = comparisonRows(videos);
    for (std::size_t v = 0; v < rows.size(); ++v) {
        const ComparisonRow& row = rows[v];
        out += (v > 0 ? ",\n" : "\n") + Text("{\"id\":") + jsonString(row.id) + ",\"title\":" + jsonString(row.title) +
               ",\"days\":" + std::to_string(row.days) + ",\"firstDay\":" + jsonString(row.firstDay) +
               ",\"lastDay\":" + jsonString(row.lastDay) + ",\"totals\":{";
        for (std::size_t m = 0; m < kMetrics.size(); ++m) {
            out += (m > 0 ? "," : "") + jsonString(kMetrics[m].totalName) + ":" +
                   std::to_string(row.totals.*kMetrics[m].total);
        }
        out += "},\"latest\":{";
        for (std::size_t m = 0; m < kMetrics.size(); ++m) {
            const Text& count = row.latest[m];
            out += (m > 0 ? "," : "") + jsonString(kMetrics[m].name) + ":" +
                   (isJsonNumber(count) ? count : jsonString(count));
        }
        out += "}}";
    }
    return out + "\n]\n";
}

}  // namespace trevolan::analysis
