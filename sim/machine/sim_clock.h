// The simulated machine's clock: virtual for tests (a sleep advances it at once and is
// recorded), real for people.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace wqx::sim {

enum class ClockMode { Virtual, Real };

// "virtual" or "real" (the `--clock` option, the WQX_CLOCK setting); nullopt for
// anything else.
std::optional<ClockMode> ParseClockMode(std::string_view name);
// The clock WQX_CLOCK asks for: real unless it says "virtual".
ClockMode ClockModeFromEnvironment();

class SimClock final : public host::Clock {
public:
    // The virtual clock starts here rather than at 0, so a time never reads as "unset".
    static constexpr std::uint64_t kVirtualStartMs = 1'000'000;

    explicit SimClock(ClockMode mode);

    void sleep_ms(std::uint32_t ms) override;
    std::uint64_t now_ms() override;

    ClockMode mode() const { return mode_; }
    // Every sleep so far, in order (both modes).
    std::vector<std::uint32_t> sleeps() const;
    void clear_sleeps();
    // Moves the virtual clock on without a sleep; nothing on a real clock.
    void advance(std::uint64_t ms);

private:
    const ClockMode mode_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    mutable std::mutex mutex_;
    std::uint64_t virtual_now_ = kVirtualStartMs;
    std::vector<std::uint32_t> sleeps_;
};

}  // namespace wqx::sim
