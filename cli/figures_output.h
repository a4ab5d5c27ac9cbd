#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "analysis/comparison_input.h"
#include "analysis/video_figures.h"
#include "cli/cli_options.h"
#include "text/text_types.h"

namespace trevolan::cli {

using text::Text;

// The line a table of figures stands under when there are several: the video
// id, and after it in brackets the reference when that was a link (a share
// message, often a hundred characters and more, is left out: the id names
// it); the reference alone when no id was read from it. Escaped for a
// terminal, the link cut to kHeadingLinkWidth columns.
inline constexpr int kHeadingLinkWidth = 60;
Text figuresHeading(const analysis::VideoFigures& figures);

// The figures of one video after another in one output format: in CSV one
// header and then the records of every video, in JSON one array of an object
// per video, as tables one after another, a blank line apart and each under
// its heading (figuresHeading) when there are several, in XLSX one workbook of every
// video's days once all are in. A table is written only for figures with day
// rows; their CSV records and JSON object always.
class FiguresOutput {
public:
    // Starts the output (the CSV header, the JSON array).
    FiguresOutput(std::ostream& out, OutputFormat format, bool titled);
    FiguresOutput(const FiguresOutput&) = delete;
    FiguresOutput& operator=(const FiguresOutput&) = delete;

    // Writes the figures and flushes them out.
    void write(const analysis::VideoFigures& figures);
    // Ends the output (the JSON array, the workbook). Empty, or why the
    // workbook could not be made; then nothing is written.
    std::string finish();

private:
    std::ostream& m_out;
    OutputFormat m_format;
    bool m_titled;
    bool m_first = true;
    analysis::ComparisonInput m_videos;  // the workbook's videos
};

}  // namespace trevolan::cli
