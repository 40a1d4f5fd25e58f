/*
 * Collects debugger output in a mutex-guarded string; whether to copy it to stderr as well is
 * settled once, at construction.
 */
#include "sim/machine/sim_diagnostics.h"

#include <cstdio>
#include <cstdlib>

namespace wqx::sim {

SimDiagnostics::SimDiagnostics() : mirror_(std::getenv("WQX_DEBUG_OUTPUT") != nullptr) {}

void SimDiagnostics::debug_output(std::string_view text) {
    // Held across the stderr write too, so both places get concurrent texts in the same order.
    std::lock_guard lock(mutex_);
    output_.append(text);
    if (mirror_) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    }
}

void SimDiagnostics::trace_text(std::string_view, std::int64_t) {}
void SimDiagnostics::trace_value(std::int64_t, std::string_view, int) {}

std::string SimDiagnostics::output() const {
    std::lock_guard lock(mutex_);
    return output_;
}

void SimDiagnostics::clear_output() {
    std::lock_guard lock(mutex_);
    output_.clear();
}

}  // namespace wqx::sim
