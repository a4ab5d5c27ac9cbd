/*
 * Reduces each compared video to one summary row and writes those rows as an aligned text table or
 * as JSON, while the CSV lists the videos' single days instead. comparisonRows computes the
 * figures, and both comparisonTableRows and comparisonJson start from it, so the two agree. Rows
 * keep the order of the input, and nothing is stored between calls. The table's header and its
 * cells come from separate loops, which have to walk the same lists in the same order.
 */
#include "analysis/comparison_table.h"

#include <string>

#include "analysis/comparison_chart.h"
#include "analysis/figures_export.h"
#include "analysis/json_writer.h"
#include "analysis/video_figures.h"

namespace trevolan::analysis {

std::vector<ComparisonRow> comparisonRows(const ComparisonInput& videos) {
    std::vector<ComparisonRow> rows;
    for (const ComparedVideo& video : videos) {
        ComparisonRow row{.id = video.id,
                          .title = video.title,
                          .days = static_cast<int>(video.days.size()),
                          .totals = totalsOf(video.days),
                          .growth = growthOf(video.days)};
        // front() and back() need at least one day. A video without days still gets its row, with
        // both dates and the latest counts left empty. The days are not sorted here: the first and
        // last day are right only because the input comes in key order.
        if (!video.days.empty()) {
            row.firstDay = video.days.front().date;
            row.lastDay = video.days.back().date;
            for (std::size_t m = 0; m < kMetrics.size(); ++m) {
                // The text is taken rather than the value, so a count that is no whole number
                // still shows as it was received.
                row.latest[m] = video.days.back().count(m).given;
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

namespace {

// The growth figures of the table: the latest day and its plays have their
// columns already.
bool inTable(const GrowthDefinition& figure) {
    return figure.figure != GrowthFigure::LatestDay && figure.figure != GrowthFigure::LatestPlays;
}

}  // namespace

// With no videos the result is the header row alone, which is also a way to get just the headers.
// A new column needs its header and its cell added at the same position in both halves.
Rows comparisonTableRows(const ComparisonInput& videos) {
    std::vector<Text> header = {"标题", "视频id", "天数", "首日", "最新日"};
    for (const Metric& metric : kMetrics) {
        header.emplace_back(metric.totalName);
    }
    for (const Metric& metric : kMetrics) {
        header.push_back("最新" + Text(metric.name));
    }
    for (const GrowthDefinition& figure : kGrowthFigures) {
        if (inTable(figure)) {
            header.emplace_back(figure.header);
        }
    }
    Rows table{std::move(header)};
    // Titles are cut before withIdEnds sees them, because two different long titles can become
    // equal only through the cut. Its result is read by the same index as the rows, both following
    // the order of the videos.
    std::vector<Text> cuts;
    for (const ComparedVideo& video : videos) {
        cuts.push_back(cutTitle(video.title, kTableTitleWidth));
    }
    const std::vector<Text> titles = withIdEnds(std::move(cuts), videos);
    const std::vector<ComparisonRow> rows = comparisonRows(videos);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const ComparisonRow& row = rows[r];
        std::vector<Text> cells = {titles[r], row.id, std::to_string(row.days), row.firstDay, row.lastDay};
        for (const Metric& metric : kMetrics) {
            cells.push_back(std::to_string(row.totals.*metric.total));
        }
        cells.insert(cells.end(), row.latest.begin(), row.latest.end());
        for (const GrowthDefinition& figure : kGrowthFigures) {
            // The same filter as for the headers; without it the later cells would slide out from
            // under their columns.
            if (inTable(figure)) {
                cells.push_back(growthText(growthValue(row.growth, figure.figure)));
            }
        }
        table.push_back(std::move(cells));
    }
    return table;
}

Text comparisonTableText(const ComparisonInput& videos) {
    return alignedTable(comparisonTableRows(videos));
}

Text comparisonCsv(const ComparisonInput& videos) {
    Text out = figuresCsvHeader();
    for (const ComparedVideo& video : videos) {
        // Only the id, the days and the title label are filled in, since figuresCsvRecords reads
        // nothing else. A video without days adds no record.
        VideoFigures figures{.id = video.id, .days = video.days};
        figures.labels[static_cast<std::size_t>(InfoLabel::Title)] = video.title;
        out += figuresCsvRecords(figures);
    }
    return out;
}

Text comparisonJson(const ComparisonInput& videos) {
    JsonWriter json;
    json.beginArray(/*lines=*/true);
    for (const ComparisonRow& row : comparisonRows(videos)) {
        json.beginObject();
        json.key("id").string(row.id);
        json.key("title").string(row.title);
        json.key("days").integer(row.days);
        json.key("firstDay").string(row.firstDay);
        json.key("lastDay").string(row.lastDay);
        json.key("totals").beginObject();
        for (const Metric& metric : kMetrics) {
            json.key(metric.jsonName).integer(row.totals.*metric.total);
        }
        json.endObject();
        json.key("latest").beginObject();
        for (std::size_t m = 0; m < kMetrics.size(); ++m) {
            // Totals are computed integers, but these are texts as given, so they go through
            // count, which can also write one that is no number.
            json.key(kMetrics[m].jsonName).count(row.latest[m]);
        }
        json.endObject();
        json.key("growth").beginObject();
        // Unlike the table, this writes every growth figure, the latest day and its plays
        // included. The key is already out when the value is examined, so each branch has to write
        // exactly one value.
        for (const GrowthDefinition& figure : kGrowthFigures) {
            json.key(figure.jsonKey);
            const GrowthValue value = growthValue(row.growth, figure.figure);
            if (std::holds_alternative<std::monostate>(value)) {
                json.null();
            } else if (std::holds_alternative<Text>(value)) {
                json.string(std::get<Text>(value));
            } else {
                json.count(growthText(value));
            }
        }
        json.endObject();
        json.endObject();
    }
    json.endArray();
    return json.take() + "\n";
}

}  // namespace trevolan::analysis
