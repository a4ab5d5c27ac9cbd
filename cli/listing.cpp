#include "cli/listing.h"

#include <string>

#include "analysis/figures_export.h"
#include "analysis/json_writer.h"

namespace trevolan::cli {

ListingCell textCell(std::string_view text) {
    return {.text = Text(text), .json = analysis::jsonString(text)};
}

ListingCell optionalTextCell(const std::optional<Text>& text) {
    return text ? textCell(*text) : ListingCell{.text = {}, .json = "null"};
}

ListingCell numberCell(std::int64_t number) {
    return {.text = std::to_string(number), .json = std::to_string(number)};
}

ListingCell countCell(const std::optional<Text>& count) {
    if (count && analysis::isJsonNumber(*count)) {
        return {.text = *count, .json = *count};
    }
    return optionalTextCell(count);
}

ListingCell flagCell(bool flag) {
    return {.text = flag ? "是" : "否", .json = flag ? "true" : "false"};
}

Text listingText(const std::vector<ListingColumn>& columns, const std::vector<std::vector<ListingCell>>& records,
                 OutputFormat format) {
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
        return analysis::alignedTable(rows);
    }
    case OutputFormat::Csv: {
        Text out = analysis::csvRecord(headers);
        for (const auto& record : records) {
            out += analysis::csvRecord(texts(record));
        }
        return out;
    }
    case OutputFormat::Json:
        break;
    }
    Text out = "[";
    for (std::size_t r = 0; r < records.size(); ++r) {
        out += r > 0 ? ",\n{" : "\n{";
        for (std::size_t c = 0; c < columns.size() && c < records[r].size(); ++c) {
            out += (c > 0 ? "," : "") + analysis::jsonString(columns[c].jsonKey) + ":" + records[r][c].json;
        }
        out += "}";
    }
    return out + (records.empty() ? "]\n" : "\n]\n");
}

}  // namespace trevolan::cli
