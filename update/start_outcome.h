#pragma once

namespace trevolan::update {

// What a start-up check leaves to the start sequence.
enum class StartOutcome {
    Continue,    // start-up goes on
    EndProgram,  // the program ends here, its window never shown
};

}  // namespace trevolan::update
