/*
 * Keeps time in one of two modes fixed at construction and records each sleep in both. In virtual
 * mode a sleep adds to a counter and returns at once; in real mode it blocks the thread, and
 * now_ms reads a steady clock counted from construction. One mutex guards the counter and the list
 * of sleeps.
 */
#include "sim/machine/sim_clock.h"

#include <cstdlib>
#include <thread>

namespace wqx::sim {

std::optional<ClockMode> ParseClockMode(std::string_view name) {
    if (name == "virtual") return ClockMode::Virtual;
    if (name == "real") return ClockMode::Real;
    return std::nullopt;
}

ClockMode ClockModeFromEnvironment() {
    const char* name = std::getenv("WQX_CLOCK");
    return ParseClockMode(name != nullptr ? name : "").value_or(ClockMode::Real);
}

SimClock::SimClock(ClockMode mode) : mode_(mode) {}

void SimClock::sleep_ms(std::uint32_t ms) {
    {
        // The lock ends with this block, before the real sleep, so other threads can use the clock
        // while this one sleeps.
        std::lock_guard lock(mutex_);
        sleeps_.push_back(ms);
        if (mode_ == ClockMode::Virtual) {
            virtual_now_ += ms;
            return;
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::uint64_t SimClock::now_ms() {
    if (mode_ == ClockMode::Real) {
        const auto elapsed = std::chrono::steady_clock::now() - start_;
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    }
    std::lock_guard lock(mutex_);
    return virtual_now_;
}

std::vector<std::uint32_t> SimClock::sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
}

void SimClock::clear_sleeps() {
    std::lock_guard lock(mutex_);
    sleeps_.clear();
}

void SimClock::advance(std::uint64_t ms) {
    std::lock_guard lock(mutex_);
    if (mode_ == ClockMode::Virtual) virtual_now_ += ms;
}

}  // namespace wqx::sim
