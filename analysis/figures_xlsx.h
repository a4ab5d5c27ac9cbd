#pragma once

#include <optional>

#include "analysis/comparison_input.h"
#include "analysis/video_figures.h"
#include "text/text_types.h"

namespace trevolan::analysis {

using text::Text;

// Excel workbooks of the figures, for spreadsheet programs that would read a
// 19-digit id in a CSV as a rounded number: ids, titles and dates are text
// cells, the counts numbers, the rates numbers shown in percent. Each sheet
// has its header row frozen and columns wide enough for what they hold.

// A whole .xlsx file, or why none could be made (then no bytes at all).
struct Workbook {
    Text bytes;
    Text error;  // empty when made

    bool ok() const { return error.empty(); }
};

// The widest text a cell holds, in characters (Excel's limit); a longer text
// is cut to it.
inline constexpr std::size_t kCellTextLimit = 32767;

struct FiguresXlsxOptions {
    // A last row with the counts' totals over every row, "合计" under the
    // dates. Default false.
    std::optional<bool> totalsRow;
};

// One sheet "数据": the header row ("视频id", "标题" and the grid's headers),
// then one row per video and day: the id, the title and the date as text, a
// count as a number when it is a whole number that a spreadsheet holds
// exactly (else as the text the API gave), a rate as a number with a percent
// format (none for a day without plays).
Workbook figuresXlsx(const ComparisonInput& videos, const FiguresXlsxOptions& options = {});

// The figures of one analysis as the window exports its grid: the rows of
// figuresXlsx and the totals row.
Workbook gridXlsxFile(const VideoFigures& figures);

// The comparison: a first sheet "对比" with the comparison table (one row per
// video: title, id, days, first and latest day, the totals and the latest
// day's counts), then the sheet "数据" of figuresXlsx with every video's days.
Workbook comparisonXlsx(const ComparisonInput& videos);

}  // namespace trevolan::analysis
