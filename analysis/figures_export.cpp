#include "analysis/figures_export.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "analysis/info_labels.h"
#include "analysis/json_writer.h"
#include "analysis/metrics.h"
#include "text/display_width.h"
#include "text/utf8.h"

namespace trevolan::analysis {
namespace {

bool needsQuotes(std::string_view cell, std::string_view specials) {
    return cell.find_first_of(specials) != std::string_view::npos;
}

Text quotedField(std::string_view cell) {
    Text out = "\"";
    for (const char c : cell) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    out += '"';
    return out;
}

Text jsonCell(const Text& cell) {
    return isJsonNumber(cell) ? cell : jsonString(cell);
}

}  // namespace

Rows gridRows(const GridModel& grid) {
    Rows rows;
    for (int row = 0; row < grid.gridRowCount(); ++row) {
        std::vector<Text> cells;
        for (int column = 0; column < grid.gridColumnCount(); ++column) {
            cells.push_back(grid.getCell(row, column));
        }
        rows.push_back(std::move(cells));
    }
    return rows;
}

Text tabSeparatedText(const GridModel& grid, const std::vector<int>& dataRows, const std::vector<int>& columns) {
    const auto line = [&](int row) {
        Text out;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const Text cell = grid.getCell(row, columns[i]);
            out += i > 0 ? "\t" : "";
            out += needsQuotes(cell, "\t\r\n\"") ? quotedField(cell) : cell;
        }
        return out + "\n";
    };
    Text out = line(0);
    for (const int row : dataRows) {
        out += line(row);
    }
    return out;
}

Text csvRecord(const std::vector<Text>& fields) {
    Text out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        out += i > 0 ? "," : "";
        out += needsQuotes(fields[i], ",\"\r\n") ? quotedField(fields[i]) : fields[i];
    }
    return out + "\r\n";
}

Text gridCsvFile(const GridModel& grid, const TrendTotals& totals) {
    Text out = "\xEF\xBB\xBF";
    for (const auto& row : gridRows(grid)) {
        out += csvRecord(row);
    }
    std::vector<Text> last(static_cast<std::size_t>(std::max(grid.gridColumnCount(), countColumn(kMetrics.size()))));
    last[kColumnDate] = Text(kTotalsRowName);
    for (std::size_t i = 0; i < kMetrics.size(); ++i) {
        last[static_cast<std::size_t>(countColumn(i))] = std::to_string(totals.*kMetrics[i].total);
    }
    return out + csvRecord(last);
}

Text alignedTable(const Rows& rows) {
    std::vector<int> widths;
    for (const auto& row : rows) {
        widths.resize(std::max(widths.size(), row.size()));
        for (std::size_t c = 0; c < row.size(); ++c) {
            widths[c] = std::max(widths[c], text::displayWidth(row[c]));
        }
    }
    Text out;
    for (const auto& row : rows) {
        Text line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            if (c + 1 < row.size()) {
                line.append(static_cast<std::size_t>(widths[c] - text::displayWidth(row[c]) + 2), ' ');
            }
        }
        out += line + "\n";
    }
    return out;
}

Text figuresTable(const VideoFigures& figures) {
    Text out;
    for (std::size_t i = 0; i < figures.labels.size(); ++i) {
        out += infoLabelText(static_cast<InfoLabel>(i), figures.labels[i]) + "\n";
    }
    Rows rows{gridHeaders()};
    rows.insert(rows.end(), figures.rows.begin(), figures.rows.end());
    out += alignedTable(rows);
    return out + totalsText(figures.totals) + "\n";
}

Text figuresCsvHeader() {
    std::vector<Text> fields{"视频id"};
    const auto headers = gridHeaders();
    fields.insert(fields.end(), headers.begin(), headers.end());
    return csvRecord(fields);
}

Text figuresCsvRecords(const VideoFigures& figures) {
    Text out;
    for (const auto& row : figures.rows) {
        std::vector<Text> fields{figures.id};
        fields.insert(fields.end(), row.begin(), row.end());
        out += csvRecord(fields);
    }
    return out;
}

Text figuresJson(const VideoFigures& figures) {
    Text out =
        "{\"reference\":" + jsonString(figures.reference) + ",\"id\":" + jsonString(figures.id) + ",\"labels\":{";
    for (std::size_t i = 0; i < figures.labels.size(); ++i) {
        out += (i > 0 ? "," : "") + jsonString(kInfoFields[i].name) + ":" + jsonString(figures.labels[i]);
    }
    out += "},\"rows\":[";
    const auto headers = gridHeaders();
    for (std::size_t r = 0; r < figures.rows.size(); ++r) {
        out += r > 0 ? ",{" : "{";
        const auto& row = figures.rows[r];
        for (std::size_t c = 0; c < row.size() && c < headers.size(); ++c) {
            out += (c > 0 ? "," : "") + jsonString(headers[c]) + ":" + jsonCell(row[c]);
        }
        out += "}";
    }
    out += "],\"totals\":{";
    for (std::size_t i = 0; i < kMetrics.size(); ++i) {
        const Metric& metric = kMetrics[i];
        out += (i > 0 ? "," : "") + jsonString(metric.totalName) + ":" + std::to_string(figures.totals.*metric.total);
    }
    out += "}";
    if (const Text failure = failureReason(figures); !failure.empty()) {
        out += ",\"error\":" + jsonString(failure);
    }
    return out + "}";
}

}  // namespace trevolan::analysis
