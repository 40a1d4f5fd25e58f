// A facet's last error code, kept per calling thread as the system keeps it: one thread's
// call neither sets nor clears another's.
#pragma once

#include <atomic>
#include <cstdint>

namespace wqx::host {

class ThreadError {
public:
    void set(std::uint32_t code) { slot() = {serial_, code}; }
    // The code of this thread's last call that set one on this object; 0 when it has made
    // none.
    std::uint32_t get() const {
        const Slot& s = slot();
        return s.owner == serial_ ? s.code : 0;
    }

private:
    // A thread's code names the object that set it by a number never reused, as an
    // object's address may be.
    struct Slot {
        std::uint64_t owner = 0;
        std::uint32_t code = 0;
    };
    static Slot& slot() {
        thread_local Slot s;
        return s;
    }
    static std::uint64_t next_serial() {
        static std::atomic<std::uint64_t> last{0};
        return ++last;
    }
    const std::uint64_t serial_ = next_serial();
};

}  // namespace wqx::host
