#include "cli/cli_view.h"

#include <string_view>

#include "analysis/radar_queries.h"

namespace trevolan::cli {

void CliView::setInfoLabel(analysis::InfoLabel label, const Text& text) {
    const std::string_view prefix = analysis::infoLabelPrefix(label);
    const std::string_view shown = text;
    m_labels[static_cast<std::size_t>(label)] = Text(shown.starts_with(prefix) ? shown.substr(prefix.size()) : shown);
}

}  // namespace trevolan::cli
