// The hand-over of a worker's parameter block: the worker sets the block's started flag
// once it holds its own copy, and the launcher, which waits on the flag as an event,
// wakes at once instead of spinning.
#pragma once

#include <atomic>
#include <cstdint>

namespace wqx::host {

// The worker's side. Once the flag is set the launcher may return and the block may be
// gone: the wake-up names the flag's address only and reads nothing through it.
inline void SetStarted(std::int32_t& flag) {
    std::atomic_ref<std::int32_t> started(flag);
    started.store(1, std::memory_order_release);
    started.notify_all();
}

// The launcher's side: returns once the flag is set.
inline void WaitStarted(std::int32_t& flag) {
    const std::atomic_ref<std::int32_t> started(flag);
    while (started.load(std::memory_order_acquire) == 0) started.wait(0, std::memory_order_acquire);
}

}  // namespace wqx::host
