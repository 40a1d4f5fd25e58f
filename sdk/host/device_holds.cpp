#include "host/device_holds.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace wqx::host {

namespace {

// How often a waiter looks again at a lock another process holds: soon at first, since
// most holds are short (a program this one started keeps a copy of the lock until it
// has closed the descriptors it was given), then every 10 ms.
constexpr auto kFirstPoll = std::chrono::milliseconds(1);
constexpr auto kPollInterval = std::chrono::milliseconds(10);

}  // namespace

DeviceHolds::DeviceHolds(KeyOf key_of, TryLock try_lock) : key_of_(std::move(key_of)), try_lock_(std::move(try_lock)) {}

// The other process's run is real time, whatever clock the host's commands use.
std::unique_ptr<HeldLock> DeviceHolds::take(const std::string& key, std::uint32_t wait_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    for (auto pause = kFirstPoll;; pause = std::min(2 * pause, kPollInterval)) {
        if (auto lock = try_lock_(key)) return lock;
        if (std::chrono::steady_clock::now() >= deadline) return nullptr;
        std::this_thread::sleep_for(pause);
    }
}

Handle DeviceHolds::acquire(char letter, std::uint32_t wait_ms) {
    const std::string key = key_of_(letter);
    std::unique_lock guard(mutex_);
    if (!key.empty()) {
        Device& device = devices_[key];
        settled_.wait(guard, [&] { return !device.taking; });
        if (device.holders == 0) {
            device.taking = true;
            guard.unlock();
            std::unique_ptr<HeldLock> lock = take(key, wait_ms);
            guard.lock();
            device.taking = false;
            settled_.notify_all();
            if (!lock) return kInvalidHandle;
            device.lock = std::move(lock);
        }
        ++device.holders;
    }
    const Handle hold = next_++;
    holds_[hold] = key;
    return hold;
}

void DeviceHolds::release(Handle hold) {
    std::unique_ptr<HeldLock> released;  // given back after the guard
    std::lock_guard guard(mutex_);
    const auto it = holds_.find(hold);
    if (it == holds_.end()) return;
    const std::string key = std::move(it->second);
    holds_.erase(it);
    if (key.empty()) return;
    Device& device = devices_[key];
    if (--device.holders == 0) released = std::move(device.lock);
}

}  // namespace wqx::host
