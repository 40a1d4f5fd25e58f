// The holds of one process on its devices, for a host's DeviceLocks: the first hold of
// a device takes the host's lock between processes, the last release gives it back, and
// the threads in between share it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "host/host.h"

namespace wqx::host {

// A lock between processes, held while the object lives.
class HeldLock {
public:
    virtual ~HeldLock() = default;
};

class DeviceHolds final : public DeviceLocks {
public:
    // The key of the device behind `letter`, the same in every process; empty when the
    // letter names no device.
    using KeyOf = std::function<std::string(char letter)>;
    // One attempt to take the lock of `key` without waiting: nullptr while another process
    // holds it (or it cannot be taken now).
    using TryLock = std::function<std::unique_ptr<HeldLock>(const std::string& key)>;

    DeviceHolds(KeyOf key_of, TryLock try_lock);

    Handle acquire(char letter, std::uint32_t wait_ms) override;
    void release(Handle hold) override;

private:
    struct Device {
        std::unique_ptr<HeldLock> lock;
        int holders = 0;
        bool taking = false;  // a thread is waiting for the lock between processes
    };
    std::unique_ptr<HeldLock> take(const std::string& key, std::uint32_t wait_ms);

    KeyOf key_of_;
    TryLock try_lock_;
    std::mutex mutex_;
    std::condition_variable settled_;
    std::map<std::string, Device> devices_;
    std::map<Handle, std::string> holds_;  // a hold on nothing has an empty key
    Handle next_ = 1;
};

}  // namespace wqx::host
