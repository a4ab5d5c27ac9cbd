#pragma once

#include <filesystem>
#include <optional>

#include "analysis/analysis_context.h"
#include "app/start_sequence.h"
#include "history/history_choice.h"

namespace trevolan::app {

// What main() hands the program: the build settings and the names of the
// program's files and folders.
struct ProgramSetup {
    StartSettings start;
    // The folders that the browsers keep their cookies and page storage in:
    // beside the program, or for the packaged form under the user's data and
    // cache folders (platform/install_layout.h).
    text::Text cookieDirectoryName;
    text::Text storageDirectoryName;
    // Where the window's analyses go.
    analysis::AnalysisSettings analysis;
    // Every analysis with figures is recorded in it (history/history_choice.h).
    history::ChosenHistory history;
};

// The program from its start to its end: the start sequence, then the main
// window and the message loop. Returns the exit code. The program takes no
// command line: Qt is given `programName` alone, so that none of Qt's own
// options (-style, -stylesheet, -reverse, ...) can reach it.
int runProgram(char* programName, const ProgramSetup& setup);

// The end of a program whose window has gone, with the application object:
// the window's store and alerts threads are not waited for, one being maybe
// inside a connect to a team's server that does not answer, or a webhook's
// post. A job under way gets a second to end (a record being written); a
// thread still inside one then is ended with the process, at once, before
// any library's clean-up at exit (OpenSSL's, say) could run under it.
// Returns the status when every thread ended.
int endAfterWindow(int status);

}  // namespace trevolan::app
