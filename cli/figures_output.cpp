#include "cli/figures_output.h"

#include <ostream>

#include "analysis/figures_export.h"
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
    }
    m_first = false;
    m_out.flush();
}

void FiguresOutput::finish() {
    if (m_format == OutputFormat::Json) {
        m_out << (m_first ? "]\n" : "\n]\n");
    }
}

}  // namespace trevolan::cli
