#include "script/duktape_heap.h"

#include <cstdlib>

extern "C" duk_bool_t trevolan_duk_exec_timeout_check(void* udata) {
    const auto* deadline = static_cast<const trevolan::script::DuktapeHeap::Deadline*>(udata);
    return deadline != nullptr && deadline->active && std::chrono::steady_clock::now() >= deadline->at;
}

namespace trevolan::script {
namespace {

// Duktape calls this only for an error outside every protected call, which our
// code never makes; the engine's state is undefined after it, so stop here.
extern "C" void fatalHandler(void* /*udata*/, const char* /*message*/) {
    std::abort();
}

}  // namespace

DuktapeHeap::DuktapeHeap() : m_deadline(std::make_unique<Deadline>()) {
    m_context = duk_create_heap(nullptr, nullptr, nullptr, m_deadline.get(), fatalHandler);
}

DuktapeHeap::~DuktapeHeap() {
    if (m_context != nullptr) {
        duk_destroy_heap(m_context);
    }
}

void DuktapeHeap::startDeadline(int milliseconds) {
    m_deadline->active = milliseconds >= 0;
    m_deadline->at = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
}

void DuktapeHeap::stopDeadline() {
    m_deadline->active = false;
}

}  // namespace trevolan::script
