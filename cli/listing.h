#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/cli_options.h"
#include "text/text_types.h"

namespace trevolan::cli {

using text::Text;

// A count as the API gave it, in JSON a number when its text is one.
struct CountText {
    Text given;
};

// One cell of a listing: its text as the table and CSV show it, and its JSON
// value: null, a flag, a number, a count or a string.
struct ListingCell {
    Text text;
    std::variant<std::nullptr_t, bool, std::int64_t, CountText, Text> json;
};

ListingCell textCell(std::string_view text);
// Empty, and null in JSON, when there is none.
ListingCell optionalTextCell(const std::optional<Text>& text);
ListingCell numberCell(std::int64_t number);
// A count as the API gave it: a JSON number when it is one, as the figures write counts.
ListingCell countCell(const std::optional<Text>& count);
ListingCell flagCell(bool flag);  // "是" or "否"; true or false

struct ListingColumn {
    std::string_view header;   // the table's and the CSV's header
    std::string_view jsonKey;  // the member of each JSON object
};

// How a listing's table meets the terminal's width (TableFit, by the
// columns' JSON keys).
struct ListingFit {
    std::optional<int> width;             // none: the whole table
    std::vector<std::string_view> kept;   // the columns shown when the whole table is wider
    std::optional<std::string_view> cut;  // the one of them cut to the room left
};

// Records of the same columns, such as the stored videos, in the three output
// formats: an aligned table with a header line (fitted to a width,
// fittedTable), CSV with a header record, or a JSON array of one object per
// record; CSV and JSON always hold every column. A table without records
// prints nothing.
Text listingText(const std::vector<ListingColumn>& columns, const std::vector<std::vector<ListingCell>>& records,
                 OutputFormat format, const ListingFit& fit = {});

}  // namespace trevolan::cli
