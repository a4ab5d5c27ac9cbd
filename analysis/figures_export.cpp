/*
 * Writes figures as tab-separated text, CSV, aligned terminal tables and JSON. Tab-separated and
 * CSV cells all pass through field, which guards against formulas and then quotes; terminal text
 * goes through text::terminalText and JSON through JsonWriter, without that guard. A CSV of many
 * videos is put together by the caller from one figuresCsvHeader and then figuresCsvRecords for
 * each video. Every function returns its whole text and keeps no state.
 */
#include "analysis/figures_export.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "analysis/grid_cells.h"
#include "analysis/info_labels.h"
#include "analysis/json_writer.h"
#include "analysis/metrics.h"
#include "text/display_width.h"
#include "text/terminal_text.h"
#include "text/utf8.h"

namespace trevolan::analysis {
namespace {

bool needsQuotes(std::string_view cell, std::string_view specials) {
    return cell.find_first_of(specials) != std::string_view::npos;
}

// Doubles the quotes inside, so that 5" disc becomes "5"" disc".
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

// Whether a spreadsheet reads the cell as a number: a sign, digits with a
// decimal point, an exponent, nothing else.
bool isPlainNumber(std::string_view cell) {
    std::size_t i = 0;
    // Moves the shared position past a run of digits and returns its length, so each part of the
    // number starts where the one before it ended.
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < cell.size() && cell[i] >= '0' && cell[i] <= '9') {
            ++i;
        }
        return i - from;
    };
    if (i < cell.size() && (cell[i] == '-' || cell[i] == '+')) {
        ++i;
    }
    // Digits on both sides of the point count together: "5." and ".5" pass, while "." and a lone
    // sign do not.
    std::size_t mantissa = digits();
    if (i < cell.size() && cell[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) {
        return false;
    }
    if (i < cell.size() && (cell[i] == 'e' || cell[i] == 'E')) {
        ++i;
        if (i < cell.size() && (cell[i] == '-' || cell[i] == '+')) {
            ++i;
        }
        if (digits() == 0) {
            return false;
        }
    }
    // Anything left over means it is no number: "-1+2" stops at the second sign and is therefore
    // treated as a formula.
    return i == cell.size();
}

// A field to be written with the quoting of its format.
Text field(std::string_view cell, std::string_view specials) {
    // The guard has to come before the quoting, since a quoted cell begins with a double quote and
    // its "=" would go unnoticed. So =a,b becomes '=a,b and is then quoted for its comma.
    const Text guarded = spreadsheetText(cell);
    return needsQuotes(guarded, specials) ? quotedField(guarded) : guarded;
}

}  // namespace

Text spreadsheetText(std::string_view cell) {
    const bool formula = !cell.empty() && std::string_view("=+-@\t\r").find(cell.front()) != std::string_view::npos;
    // "-5" stays as it is, but "-5%" gets the apostrophe because the percent sign is not part of a
    // plain number.
    return formula && !isPlainNumber(cell) ? "'" + Text(cell) : Text(cell);
}

Text tabSeparatedText(std::span<const Day> days, const std::vector<std::size_t>& dayIndexes,
                      const std::vector<std::size_t>& columns) {
    // Builds the header line and the day lines alike, with cellOf supplying the text for a column,
    // so both follow the same column order.
    const auto line = [&](const auto& cellOf) {
        Text out;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const Text cell = cellOf(kGridColumns.at(columns[i]));
            out += i > 0 ? "\t" : "";
            out += field(cell, "\t\r\n\"");
        }
        return out + "\n";
    };
    Text out = line([](const GridColumn& column) { return Text(column.header); });
    for (const std::size_t index : dayIndexes) {
        // The indexes must lie within days, as this access is not checked; a column index out of
        // range throws from at() instead.
        const Day& day = days[index];
        out += line([&](const GridColumn& column) { return gridCell(day, column); });
    }
    return out;
}

// An empty field stays as nothing between its commas, so the fields after it keep their places.
Text csvRecord(const std::vector<Text>& fields) {
    Text out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        out += i > 0 ? "," : "";
        out += field(fields[i], ",\"\r\n");
    }
    return out + "\r\n";
}

Text gridCsvFile(const VideoFigures& figures) {
    Text out = Text(kCsvByteOrderMark) + csvRecord(gridHeaders());
    for (const Day& day : figures.days) {
        out += csvRecord(gridCells(day));
    }
    // Starts as one empty cell per grid column, so columns that are neither date nor count stay
    // blank. The sums are taken from figures.totals, not added up from the days here.
    std::vector<Text> last(kGridColumns.size());
    for (std::size_t c = 0; c < kGridColumns.size(); ++c) {
        const GridColumn& column = kGridColumns[c];
        if (column.kind == GridColumn::Kind::Date) {
            last[c] = Text(kTotalsRowName);
        } else if (column.kind == GridColumn::Kind::Count) {
            last[c] = std::to_string(figures.totals.*kMetrics[column.metric].total);
        }
    }
    return out + csvRecord(last);
}

Text alignedTable(const Rows& rows) {
    // Each cell as the terminal gets it, before the widths are measured.
    Rows shown;
    shown.reserve(rows.size());
    std::vector<int> widths;
    for (const auto& row : rows) {
        auto& cells = shown.emplace_back();
        // Rows may differ in length; the widths grow to the longest so far, new columns starting
        // at 0.
        widths.resize(std::max(widths.size(), row.size()));
        for (std::size_t c = 0; c < row.size(); ++c) {
            // Widths are measured on the escaped and cut text, because both steps can change how
            // wide a cell is.
            cells.push_back(text::terminalText(row[c], kTableCellWidth));
            widths[c] = std::max(widths[c], text::displayWidth(cells.back()));
        }
    }
    Text out;
    for (const auto& row : shown) {
        Text line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            // The last cell gets no padding, so lines do not end in spaces. The difference is
            // never negative, since the width is the column's maximum: a cell 4 wide in a column
            // of 10 gets 8 spaces.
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
        out += text::terminalText(infoLabelText(static_cast<InfoLabel>(i), figures.labels[i]), kLabelLineWidth) + "\n";
    }
    Rows rows{gridHeaders()};
    for (const Day& day : figures.days) {
        rows.push_back(gridCells(day));
    }
    out += alignedTable(rows);
    return out + totalsText(figures.totals) + "\n";
}

// The order of id, title and grid columns has to match figuresCsvRecords. The byte-order mark is
// put in front of the finished record, so it is no part of the first field.
Text figuresCsvHeader() {
    std::vector<Text> fields{"视频id", Text(infoField(InfoLabel::Title).name)};
    const auto headers = gridHeaders();
    fields.insert(fields.end(), headers.begin(), headers.end());
    return Text(kCsvByteOrderMark) + csvRecord(fields);
}

// Each record repeats the id and title, so it can be read or sorted on its own. Without days the
// result is empty.
Text figuresCsvRecords(const VideoFigures& figures) {
    Text out;
    for (const Day& day : figures.days) {
        std::vector<Text> fields{figures.id, figures.labels[static_cast<std::size_t>(InfoLabel::Title)]};
        const std::vector<Text> cells = gridCells(day);
        fields.insert(fields.end(), cells.begin(), cells.end());
        out += csvRecord(fields);
    }
    return out;
}

Text figuresJson(const VideoFigures& figures) {
    JsonWriter json;
    json.beginObject();
    json.key("reference").string(figures.reference);
    json.key("id").string(figures.id);
    json.key("labels").beginObject();
    for (std::size_t i = 0; i < figures.labels.size(); ++i) {
        json.key(kInfoFields[i].jsonName).string(figures.labels[i]);
    }
    json.endObject();
    json.key("rows").beginArray();
    for (const Day& day : figures.days) {
        json.beginObject();
        for (const GridColumn& column : kGridColumns) {
            json.key(column.jsonName).count(gridCell(day, column));
        }
        json.endObject();
    }
    json.endArray();
    json.key("totals").beginObject();
    for (const Metric& metric : kMetrics) {
        json.key(metric.jsonName).integer(figures.totals.*metric.total);
    }
    json.endObject();
    // The key appears only when there is a reason, so its presence marks a failure; rows and
    // totals are written either way.
    if (const Text failure = failureReason(figures); !failure.empty()) {
        json.key("error").string(failure);
    }
    json.endObject();
    return json.take();
}

}  // namespace trevolan::analysis
