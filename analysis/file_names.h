#pragma once

#include <string_view>

#include "analysis/dates.h"
#include "text/text_types.h"

namespace trevolan::analysis {

// A title as a part of a file name: runs of spaces as one, cut to `maxWidth`
// display columns (cutTitle), the characters that file systems refuse (path
// separators, those Windows refuses, control characters, NUL) each as "_",
// and no dots or spaces at its start, which would hide the file; empty when
// nothing is left.
Text fileNamePart(std::string_view title, int maxWidth);

// The widest a title gets in an export's file name, in display columns.
inline constexpr int kExportTitleWidth = 40;

// The name suggested for an export of one video's figures,
// "<title>-<YYYY-MM-DD>.<suffix>": the title as fileNamePart makes it, the id
// where that leaves nothing, "trevolan" without either.
Text exportFileName(std::string_view title, std::string_view videoId, CalendarDate day, std::string_view suffix);

}  // namespace trevolan::analysis
