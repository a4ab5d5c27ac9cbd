/*
 * Builds a listing in two steps: the cell functions pair the text for the table and CSV with a
 * typed JSON value, then listingText lays the records out in the format asked for. Table and CSV
 * read only a cell's text, JSON only its typed value, so a change to one form usually needs the
 * other changed too. Cells meet columns by position alone: a record must be built in the order of
 * its columns.
 */
#include "cli/listing.h"

#include <algorithm>
#include <string>

#include "analysis/figures_export.h"
#include "analysis/json_writer.h"
#include "cli/table_fit.h"

namespace trevolan::cli {

ListingCell textCell(std::string_view text) {
    return {.text = Text(text), .json = Text(text)};
}

ListingCell optionalTextCell(const std::optional<Text>& text) {
    return text ? textCell(*text) : ListingCell{.text = {}, .json = nullptr};
}

ListingCell numberCell(std::int64_t number) {
    return {.text = std::to_string(number), .json = number};
}

ListingCell countCell(const std::optional<Text>& count) {
    // CountText keeps a count apart from a plain Text in the variant, so that writeCell passes it
    // to json.count and not to json.string.
    return count ? ListingCell{.text = *count, .json = CountText{*count}} : optionalTextCell(count);
}

ListingCell flagCell(bool flag) {
    return {.text = flag ? "是" : "否", .json = flag};
}

namespace {

// std::visit picks the overload by the type the cell holds; a type added to the variant needs its
// own here.
void writeCell(analysis::JsonWriter& json, const ListingCell& cell) {
    struct Writer {
        analysis::JsonWriter& json;
        void operator()(std::nullptr_t) const { json.null(); }
        void operator()(bool flag) const { json.boolean(flag); }
        void operator()(std::int64_t number) const { json.integer(number); }
        void operator()(const CountText& count) const { json.count(count.given); }
        void operator()(const Text& text) const { json.string(text); }
    };
    std::visit(Writer{json}, cell.json);
}

}  // namespace

Text listingText(const std::vector<ListingColumn>& columns, const std::vector<std::vector<ListingCell>>& records,
                 OutputFormat format, const ListingFit& fit) {
    std::vector<Text> headers;
    for (const ListingColumn& column : columns) {
        headers.emplace_back(column.header);
    }
    const auto texts = [](const std::vector<ListingCell>& record) {
        std::vector<Text> cells;
        for (const ListingCell& cell : record) {
            cells.push_back(cell.text);
        }
        return cells;
    };
    switch (format) {
    case OutputFormat::Table: {
        if (records.empty()) {
            return {};
        }
        analysis::Rows rows{headers};
        for (const auto& record : records) {
            rows.push_back(texts(record));
        }
        const auto indexOf = [&](std::string_view key) {
            // A key that no column has gives columns.size(), one past the last column, so the keys
            // in fit must match a jsonKey exactly.
            return static_cast<std::size_t>(
                std::find_if(columns.begin(), columns.end(),
                             [&](const ListingColumn& column) { return column.jsonKey == key; }) -
                columns.begin());
        };
        TableFit table{.width = fit.width, .kept = {}, .cut = std::nullopt};
        for (const std::string_view key : fit.kept) {
            table.kept.push_back(indexOf(key));
        }
        if (fit.cut) {
            table.cut = indexOf(*fit.cut);
        }
        return fittedTable(rows, table);
    }
    case OutputFormat::Csv:
    case OutputFormat::Xlsx: {  // never asked for: the options keep xlsx to the figures
        // Without records the header record is still written, where the table prints nothing.
        Text out = Text(analysis::kCsvByteOrderMark) + analysis::csvRecord(headers);
        for (const auto& record : records) {
            out += analysis::csvRecord(texts(record));
        }
        return out;
    }
    case OutputFormat::Json:
        break;
    }
    analysis::JsonWriter json;
    json.beginArray(/*lines=*/true);
    for (const auto& record : records) {
        json.beginObject();
        // Stops at the shorter of the two: with 9 columns and 7 cells the object has the first 7
        // keys, and cells beyond the last column are dropped.
        for (std::size_t c = 0; c < columns.size() && c < record.size(); ++c) {
            writeCell(json.key(columns[c].jsonKey), record[c]);
        }
        json.endObject();
    }
    json.endArray();
    return json.take() + "\n";
}

}  // namespace trevolan::cli
