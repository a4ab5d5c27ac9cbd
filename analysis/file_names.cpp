#include "analysis/file_names.h"

#include "analysis/comparison_chart.h"

namespace trevolan::analysis {

Text fileNamePart(std::string_view title, int maxWidth) {
    Text part;
    for (const char c : cutTitle(title, maxWidth)) {
        const auto byte = static_cast<unsigned char>(c);
        const bool refused =
            byte < 0x20 || byte == 0x7F || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos;
        part.push_back(refused ? '_' : c);
    }
    const std::size_t start = part.find_first_not_of(". ");
    return start == Text::npos ? Text() : part.substr(start);
}

Text exportFileName(std::string_view title, std::string_view videoId, CalendarDate day, std::string_view suffix) {
    Text name = fileNamePart(title, kExportTitleWidth);
    if (name.empty()) {
        name = fileNamePart(videoId, kExportTitleWidth);
    }
    if (name.empty()) {
        name = "trevolan";
    }
    return name + "-" + formatDate(day) + "." + Text(suffix);
}

}  // namespace trevolan::analysis
