// What the facets of one simulated machine share.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/thread_error.h"
#include "sim/machine/bench.h"
#include "sim/machine/plugged_devices.h"
#include "sim/machine/sim_clock.h"

namespace wqx::sim {

// System error codes the simulated machine reports through last_error().
namespace error {
inline constexpr std::uint32_t kSuccess = 0;
inline constexpr std::uint32_t kFileNotFound = 2;
inline constexpr std::uint32_t kAccessDenied = 5;
inline constexpr std::uint32_t kInvalidHandle = 6;
inline constexpr std::uint32_t kGenFailure = 31;
inline constexpr std::uint32_t kInvalidParameter = 87;
inline constexpr std::uint32_t kModNotFound = 126;
inline constexpr std::uint32_t kNotLocked = 158;
inline constexpr std::uint32_t kIoDevice = 1117;
inline constexpr std::uint32_t kDeviceNotConnected = 1167;
inline constexpr std::uint32_t kInvalidWindowHandle = 1400;
inline constexpr std::uint32_t kNoSuchDevinst = 0xE000020B;
}  // namespace error

// Handle values of the simulated machine: never 0 or all bits set, never reused, one
// sequence for every kind so that a handle of one kind never names an object of another.
class HandleSource {
public:
    host::Handle next() { return next_.fetch_add(4, std::memory_order_relaxed); }

private:
    std::atomic<host::Handle> next_{0x1000};
};

struct HostContext {
    HostContext(Bench& b, SimClock& c, std::function<host::Messages&()> m)
        : bench(b), clock(c), plugged(b), messages(std::move(m)) {}

    Bench& bench;
    SimClock& clock;
    PluggedDevices plugged;
    HandleSource handles;
    std::function<host::Messages&()> messages;  // the host's current Messages facet

    // The error code of the calling thread's last call that set one, as the system
    // keeps it per thread. A thread that has not called this machine yet reads kSuccess.
    void set_error(std::uint32_t code) { error_.set(code); }
    std::uint32_t last_error() const { return error_.get(); }

    // Runs `body`; a failure of the bench's files becomes `failed` and a general
    // failure code, because no facet call may throw into the command logic. The files
    // that failed are kept, so that the front end can name them instead of reporting an
    // absent device.
    template <typename R, typename Body>
    R guarded(R failed, Body&& body) {
        try {
            return body();
        } catch (const StoreError& e) {
            note_store_failure(e.what());
        } catch (const std::exception&) {
        }
        set_error(error::kGenFailure);
        return failed;
    }

    // Each distinct failure of the bench's files since the host started, in order.
    std::vector<std::string> store_failures() const {
        const std::lock_guard lock(failures_mutex);
        return failures;
    }

private:
    host::ThreadError error_;

    void note_store_failure(const std::string& what) {
        const std::lock_guard lock(failures_mutex);
        if (std::find(failures.begin(), failures.end(), what) == failures.end()) failures.push_back(what);
    }

    mutable std::mutex failures_mutex;
    std::vector<std::string> failures;
};

}  // namespace wqx::sim
