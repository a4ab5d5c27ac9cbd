#include "analysis/figures_xlsx.h"

#include <xlsxwriter.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "analysis/comparison_table.h"
#include "analysis/grid_cells.h"
#include "analysis/metrics.h"
#include "platform/file_placement.h"
#include "text/utf8.h"

namespace trevolan::analysis {
namespace {

// The largest whole number a spreadsheet's double holds exactly; a count
// beyond it is written as its text, so that no digit changes.
constexpr std::int64_t kExactWhole = std::int64_t{1} << 53;

struct Rate {
    double percent;
};

// What a cell holds: nothing, a text, a whole number or a rate in percent.
using Cell = std::variant<std::monostate, Text, std::int64_t, Rate>;

struct Column {
    std::string_view header;
    double width;  // in characters of the default font; a Chinese character takes two
};

struct Sheet {
    std::string_view name;
    std::vector<Column> columns;
    std::vector<std::vector<Cell>> rows;
};

constexpr double kIdWidth = 21;  // 19 digits and a margin
constexpr double kTitleWidth = 40;
constexpr double kDateWidth = 12;
constexpr double kCountWidth = 12;
constexpr double kRateWidth = 10;

Cell wholeCell(std::int64_t value) {
    if (value > kExactWhole || value < -kExactWhole) {
        return Text(std::to_string(value));
    }
    return value;
}

Cell countCell(const Count& count) {
    if (count.given.empty()) {
        return std::monostate{};
    }
    return count.value ? wholeCell(*count.value) : Cell(count.given);
}

Cell rateCell(std::optional<double> rate) {
    return rate ? Cell(Rate{*rate}) : Cell(std::monostate{});
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether the text starts with "_xHHHH_", the form in which a workbook's
// strings hold the characters XML cannot (libxlsxwriter writes a control
// character so).
bool startsWithCharacterEscape(std::string_view text) {
    return text.size() >= 7 && text.starts_with("_x") && isHexDigit(text[2]) && isHexDigit(text[3]) &&
           isHexDigit(text[4]) && isHexDigit(text[5]) && text[6] == '_';
}

// The text as a cell takes it: valid UTF-8 (U+FFFD for a sequence that is
// not), an "_xHHHH_" that is in the text itself with its underscore escaped
// ("_x005F_"), so that a spreadsheet shows it as it is rather than as the
// character it would stand for (libxlsxwriter leaves it alone), and at most
// kCellTextLimit characters, those of the escapes counted.
Text cellText(std::string_view given) {
    Text out;
    out.reserve(given.size());
    std::size_t characters = 0;
    for (std::size_t at = 0; at < given.size() && characters < kCellTextLimit;) {
        if (startsWithCharacterEscape(given.substr(at))) {
            constexpr std::string_view kEscapedUnderscore = "_x005F";
            if (characters + kEscapedUnderscore.size() + 1 > kCellTextLimit) {
                break;
            }
            out += kEscapedUnderscore;
            characters += kEscapedUnderscore.size();
        }
        std::size_t length = 0;
        const char32_t c = text::decodeUtf8(given.substr(at), length);
        if (c == text::kReplacementCharacter) {
            out += text::kReplacementUtf8;
        } else {
            out.append(given.substr(at, length));
        }
        at += length;
        ++characters;
    }
    return out;
}

std::vector<Column> dayColumns() {
    std::vector<Column> columns = {{"视频id", kIdWidth}, {"标题", kTitleWidth}};
    for (const GridColumn& column : kGridColumns) {
        const double width = column.kind == GridColumn::Kind::Date    ? kDateWidth
                             : column.kind == GridColumn::Kind::Count ? kCountWidth
                                                                      : kRateWidth;
        columns.push_back({column.header, width});
    }
    return columns;
}

std::vector<Cell> dayRow(const Text& id, const Text& title, const Day& day) {
    std::vector<Cell> row = {id, title};
    for (const GridColumn& column : kGridColumns) {
        switch (column.kind) {
        case GridColumn::Kind::Date:
            row.emplace_back(day.date);
            break;
        case GridColumn::Kind::Count:
            row.push_back(countCell(day.count(column.metric)));
            break;
        case GridColumn::Kind::Rate:
            row.push_back(rateCell(gridNumber(day, column)));
            break;
        }
    }
    return row;
}

std::vector<Cell> totalsRow(const TrendTotals& totals) {
    std::vector<Cell> row = {std::monostate{}, std::monostate{}};
    for (const GridColumn& column : kGridColumns) {
        if (column.kind == GridColumn::Kind::Date) {
            row.emplace_back(Text(kTotalsRowName));
        } else if (column.kind == GridColumn::Kind::Count) {
            row.push_back(wholeCell(totals.*kMetrics[column.metric].total));
        } else {
            row.emplace_back(std::monostate{});
        }
    }
    return row;
}

Sheet daysSheet(const ComparisonInput& videos, const std::optional<TrendTotals>& totals) {
    Sheet sheet{.name = "数据", .columns = dayColumns(), .rows = {}};
    for (const ComparedVideo& video : videos) {
        for (const Day& day : video.days) {
            sheet.rows.push_back(dayRow(video.id, video.title, day));
        }
    }
    if (totals) {
        sheet.rows.push_back(totalsRow(*totals));
    }
    return sheet;
}

Sheet comparisonSheet(const ComparisonInput& videos) {
    Sheet sheet{.name = "对比",
                .columns = {{"标题", kTitleWidth},
                            {"视频id", kIdWidth},
                            {"天数", 6},
                            {"首日", kDateWidth},
                            {"最新日", kDateWidth}},
                .rows = {}};
    // The headers are the table's own; their texts live as long as the sheet.
    static const Rows headers = comparisonTableRows({});
    for (std::size_t c = sheet.columns.size(); c < headers.front().size(); ++c) {
        sheet.columns.push_back({headers.front()[c], kCountWidth});
    }
    for (const ComparisonRow& video : comparisonRows(videos)) {
        std::vector<Cell> row = {video.title, video.id, std::int64_t{video.days}, video.firstDay, video.lastDay};
        for (const Metric& metric : kMetrics) {
            row.push_back(wholeCell(video.totals.*metric.total));
        }
        for (const Text& latest : video.latest) {
            row.push_back(countCell(countOf(latest)));
        }
        sheet.rows.push_back(std::move(row));
    }
    return sheet;
}

// Writes the sheets into a workbook file; the first error of libxlsxwriter,
// LXW_NO_ERROR when the file is whole.
lxw_error writeWorkbook(const std::filesystem::path& file, const std::vector<Sheet>& sheets) {
    lxw_workbook* book = workbook_new(file.c_str());
    if (book == nullptr) {
        return LXW_ERROR_MEMORY_MALLOC_FAILED;
    }
    lxw_format* header = workbook_add_format(book);
    format_set_bold(header);
    lxw_format* whole = workbook_add_format(book);
    format_set_num_format(whole, "0");
    lxw_format* percent = workbook_add_format(book);
    format_set_num_format(percent, "0.000%");
    lxw_error first = LXW_NO_ERROR;
    const auto note = [&first](lxw_error error) {
        if (first == LXW_NO_ERROR) {
            first = error;
        }
    };
    for (const Sheet& sheet : sheets) {
        lxw_worksheet* page = workbook_add_worksheet(book, Text(sheet.name).c_str());
        if (page == nullptr) {
            note(LXW_ERROR_MEMORY_MALLOC_FAILED);
            break;
        }
        for (std::size_t c = 0; c < sheet.columns.size(); ++c) {
            const auto column = static_cast<lxw_col_t>(c);
            note(worksheet_set_column(page, column, column, sheet.columns[c].width, nullptr));
            note(worksheet_write_string(page, 0, column, Text(sheet.columns[c].header).c_str(), header));
        }
        worksheet_freeze_panes(page, 1, 0);
        for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
            const auto row = static_cast<lxw_row_t>(r + 1);
            for (std::size_t c = 0; c < sheet.rows[r].size(); ++c) {
                const auto column = static_cast<lxw_col_t>(c);
                const Cell& cell = sheet.rows[r][c];
                if (const auto* text = std::get_if<Text>(&cell)) {
                    note(worksheet_write_string(page, row, column, cellText(*text).c_str(), nullptr));
                } else if (const auto* number = std::get_if<std::int64_t>(&cell)) {
                    note(worksheet_write_number(page, row, column, static_cast<double>(*number), whole));
                } else if (const auto* rate = std::get_if<Rate>(&cell)) {
                    note(worksheet_write_number(page, row, column, rate->percent / 100.0, percent));
                }
            }
        }
    }
    // Closing writes the file and frees the workbook, also after an error.
    const lxw_error closed = workbook_close(book);
    return first != LXW_NO_ERROR ? first : closed;
}

// The sheets as the bytes of an .xlsx file. libxlsxwriter writes only to a
// named file, so it writes to a private temporary file, which is read back
// and removed.
Workbook workbookOf(const std::vector<Sheet>& sheets) {
    std::error_code failed;
    const std::filesystem::path directory = std::filesystem::temp_directory_path(failed);
    if (failed) {
        return {.bytes = {}, .error = "no folder for temporary files: " + failed.message()};
    }
    platform::TempFile file(directory, "trevolan-xlsx");
    if (!file.created().ok()) {
        return {.bytes = {}, .error = file.created().message()};
    }
    if (const lxw_error error = writeWorkbook(file.path(), sheets); error != LXW_NO_ERROR) {
        return {.bytes = {}, .error = Text("cannot make the workbook: ") + lxw_strerror(error)};
    }
    std::ifstream in(file.path(), std::ios::binary);
    Text bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad() || bytes.empty()) {
        return {.bytes = {}, .error = "cannot read the workbook back from " + file.path().string()};
    }
    return {.bytes = std::move(bytes), .error = {}};
}

}  // namespace

Workbook figuresXlsx(const ComparisonInput& videos, const FiguresXlsxOptions& options) {
    std::optional<TrendTotals> totals;
    if (options.totalsRow.value_or(false)) {
        std::vector<Day> days;
        for (const ComparedVideo& video : videos) {
            days.insert(days.end(), video.days.begin(), video.days.end());
        }
        totals = totalsOf(days);
    }
    return workbookOf({daysSheet(videos, totals)});
}

Workbook gridXlsxFile(const VideoFigures& figures) {
    const ComparisonInput video = {
        {.id = figures.id, .title = figures.labels[static_cast<std::size_t>(InfoLabel::Title)], .days = figures.days}};
    return workbookOf({daysSheet(video, figures.totals)});
}

Workbook comparisonXlsx(const ComparisonInput& videos) {
    return workbookOf({comparisonSheet(videos), daysSheet(videos, std::nullopt)});
}

}  // namespace trevolan::analysis
