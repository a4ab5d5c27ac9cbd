#include "cli/figures_output.h"

#include <ostream>

#include "analysis/figures_export.h"
#include "analysis/figures_xlsx.h"
#include "analysis/info_labels.h"
#include "text/letter_case.h"
#include "text/terminal_text.h"
#include "text/trim.h"

namespace trevolan::cli {

Text figuresHeading(const analysis::VideoFigures& figures) {
    const std::string_view reference = text::trimSpaces(figures.reference);
    if (figures.id.empty()) {
        return text::terminalText(reference, kHeadingLinkWidth);
    }
    const bool link = (text::startsWithIgnoringCase(reference, "http://") ||
                       text::startsWithIgnoringCase(reference, "https://")) &&
                      reference.find_first_of(" \t") == std::string_view::npos;
    const Text id = text::terminalText(figures.id);
    return link ? id + "（" + text::terminalText(reference, kHeadingLinkWidth) + "）" : id;
}

FiguresOutput::FiguresOutput(std::ostream& out, OutputFormat format, bool titled)
    : m_out(out), m_format(format), m_titled(titled) {
    if (m_format == OutputFormat::Csv) {
        m_out << analysis::figuresCsvHeader();
    } else if (m_format == OutputFormat::Json) {
        m_out << "[";
    }
}

void FiguresOutput::write(const analysis::VideoFigures& figures) {
    switch (m_format) {
    case OutputFormat::Table:
        if (!figures.hasFigures()) {
            return;
        }
        m_out << (m_first ? "" : "\n");
        if (m_titled) {
            m_out << "== " << figuresHeading(figures) << " ==\n";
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
