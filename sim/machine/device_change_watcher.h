// Device-change notifications: a thread that polls the bench generation and, when the
// plugged set changed (in this process or another one), posts WQX_WM_DEVICECHANGE to
// every registered window: DBT_DEVICEREMOVECOMPLETE per device that left, then
// DBT_DEVICEARRIVAL per device that came. A re-plug counts as both.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "host/host.h"
#include "sim/machine/bench.h"

namespace wqx::sim {

class DeviceChangeWatcher {
public:
    static constexpr std::chrono::milliseconds kPollInterval{50};

    DeviceChangeWatcher(Bench& bench, std::function<host::Messages&()> messages);
    ~DeviceChangeWatcher();
    DeviceChangeWatcher(const DeviceChangeWatcher&) = delete;
    DeviceChangeWatcher& operator=(const DeviceChangeWatcher&) = delete;

    // The first registration takes the current plugged set as the starting point and
    // starts the thread.
    void add(host::Handle registration, host::Window window);
    void remove(host::Handle registration);

private:
    using PluggedSet = std::map<std::uint32_t, std::uint64_t>;  // device id -> plug order

    PluggedSet read_plugged() const;
    void run();
    void poll();
    void post_all(std::uintptr_t event, std::size_t count);

    Bench& bench_;
    std::function<host::Messages&()> messages_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::map<host::Handle, host::Window> windows_;
    std::uint64_t generation_ = 0;
    PluggedSet plugged_;
    std::thread thread_;
};

}  // namespace wqx::sim
