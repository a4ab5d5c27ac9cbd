#include "cli/figures_output.h"

#include <ostream>

#include "analysis/figures_export.h"
#include "analysis/figures_xlsx.h"
#include "analysis/info_labels.h"
#include "text/terminal_text.h"

namespace trevolan::cli {

FiguresOutput::FiguresOutput(std::ostream& out, OutputFormat format, bool titled)
    : m_out(out), m_format(format), m_titled(titled) {
    if (m_format == OutputFormat::Csv) {
        m_out << analysis::figuresCsvHeader();
    } else if (m_format == OutputFormat::Json) {
        m_out << "[";
    }
}

void FiguresOutput::write(const analysis::VideoFigures& figures, std::string_view title) {
    switch (m_format) {
    case OutputFormat::Table:
        if (!figures.hasFigures()) {
            return;
        }
        m_out << (m_first ? "" : "\n");
        if (m_titled) {
            m_out << "== " << text::terminalText(title) << " ==\n";
        }
        m_out << analysis::figuresTable(figures);
        break;
    case OutputFormat::Csv:
        m_out << analysis::figuresCsvRecords(figures);
        break;
    case OutputFormat::Json:
        m_out << (m_first ? "\n" : ",\n") << analysis::figuresJson(figures);
        break;
    case OutputFormat::Xlsx:
        m_videos.push_back({.id = figures.id,
                            .title = figures.labels[static_cast<std::size_t>(analysis::InfoLabel::Title)],
                            .days = figures.days});
        break;
    }
    m_first = false;
    m_out.flush();
}

std::string FiguresOutput::finish() {
    if (m_format == OutputFormat::Json) {
        m_out << (m_first ? "]\n" : "\n]\n");
    } else if (m_format == OutputFormat::Xlsx) {
        const analysis::Workbook workbook = analysis::figuresXlsx(m_videos);
        if (!workbook.ok()) {
            return workbook.error;
        }
        m_out << workbook.bytes;
        m_out.flush();
    }
    return {};
}

}  // namespace trevolan::cli
