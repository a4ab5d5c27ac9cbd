#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "analysis/day.h"
#include "analysis/video_figures.h"
#include "text/text_types.h"

namespace trevolan::analysis {

using text::Text;

// Rows of cell texts, for the aligned tables of the command line.
using Rows = std::vector<std::vector<Text>>;

// --- Spreadsheet exchange ----------------------------------------------------

// A cell as every CSV and tab-separated text we write holds it: one that a
// spreadsheet would run as a formula (it begins with "=", "+", "-", "@", a tab
// or a carriage return) gets a leading apostrophe, as OWASP's advice on CSV
// injection says; a number, a negative one too, stays as it is.
Text spreadsheetText(std::string_view cell);

// The grid cells of the given days (indexes into `days`) and grid columns
// (kGridColumns) as tab-separated lines ("\n"), the headers of the columns
// first, so that they paste into a spreadsheet as columns. A cell holding a
// tab, a line break or a double quote is quoted as spreadsheet programs expect.
Text tabSeparatedText(std::span<const Day> days, const std::vector<std::size_t>& dayIndexes,
                      const std::vector<std::size_t>& columns);

// One RFC 4180 record of spreadsheetText fields: separated by ",", a field
// with ",", '"', CR or LF between double quotes with its quotes doubled, ended
// by CRLF.
Text csvRecord(const std::vector<Text>& fields);

// Every CSV file we write, in the window and on the command line, starts with
// the UTF-8 byte-order mark: without it Excel reads UTF-8 as the local code
// page and garbles the Chinese headers and titles.
inline constexpr std::string_view kCsvByteOrderMark = "\xEF\xBB\xBF";

// The grid of the figures as a CSV file for spreadsheet programs: the
// byte-order mark, the header row, one record per day, and the totals as the
// last record (under the counts). Its rows are the grid's, of one video, and
// so name no video.
Text gridCsvFile(const VideoFigures& figures);

// The first cell of the totals record.
inline constexpr std::string_view kTotalsRowName = "合计";

// --- Command-line output ------------------------------------------------------

// The widest a table's cell and a label's line get on a terminal, in display
// columns; CSV and JSON keep the whole text.
inline constexpr int kTableCellWidth = 40;
inline constexpr int kLabelLineWidth = 120;

// Rows of cells as text columns aligned by display width, two spaces apart,
// each line ended by "\n", for a terminal: control characters shown escaped
// and every cell cut to kTableCellWidth (text::terminalText).
Text alignedTable(const Rows& rows);

// The six labels as the window shows them (infoLabelText), each line for a
// terminal and cut to kLabelLineWidth, the aligned grid with its header row,
// and the totals text.
Text figuresTable(const VideoFigures& figures);

// The start of a CSV file of many videos: the byte-order mark and the header
// "视频id", "标题", then the twelve grid headers.
Text figuresCsvHeader();
// One CSV record per day: the video id, its title, then the day's grid row.
Text figuresCsvRecords(const VideoFigures& figures);

// One JSON object: reference, id, labels (by label name), rows (objects by
// column header), totals (by totals name) and, without figures, error (the
// failure reason). A cell that is a JSON number is written as that number, as
// the API gave it; other cells as strings.
Text figuresJson(const VideoFigures& figures);

}  // namespace trevolan::analysis
