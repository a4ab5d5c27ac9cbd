#pragma once

#include <chrono>
#include <memory>

#include "duktape.h"

namespace trevolan::script {

// Owns one Duktape heap and the deadline that its time-out check reads.
// Duktape calls the check (compiled in through our duk_config.h) every few
// thousand bytecode instructions; once the deadline has passed, every further
// instruction throws a RangeError until the script has unwound completely.
class DuktapeHeap {
public:
    DuktapeHeap();
    ~DuktapeHeap();
    DuktapeHeap(const DuktapeHeap&) = delete;
    DuktapeHeap& operator=(const DuktapeHeap&) = delete;

    // Null when the heap could not be made.
    duk_context* context() const { return m_context; }

    // Arms the time-out for the next entry into the engine; a negative value
    // means no time-out.
    void startDeadline(int milliseconds);
    void stopDeadline();

    struct Deadline {
        bool active = false;
        std::chrono::steady_clock::time_point at;
    };

private:
    std::unique_ptr<Deadline> m_deadline;  // stable address: the heap's user data
    duk_context* m_context = nullptr;
};

}  // namespace trevolan::script
