#pragma once

#include "app/start_sequence.h"

namespace trevolan::app {

// The program from its start to its end: the start sequence, then the main
// window and the message loop. Returns the exit code.
int runProgram(int argc, char* argv[], const StartSettings& settings);

}  // namespace trevolan::app
