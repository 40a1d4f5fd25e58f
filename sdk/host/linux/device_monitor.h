// Device-change notifications from a libudev monitor on the block and scsi_generic
// subsystems: WQX_WM_DEVICECHANGE with DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE
// posted to every registered window, from a thread of its own.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "host/host.h"

namespace wqx::host::linux_host {

class DeviceMonitor {
public:
    explicit DeviceMonitor(std::function<Messages&()> messages) : messages_(std::move(messages)) {}
    ~DeviceMonitor();
    DeviceMonitor(const DeviceMonitor&) = delete;
    DeviceMonitor& operator=(const DeviceMonitor&) = delete;

    // False when no monitor can be set up.
    bool add(Handle registration, Window window);
    void remove(Handle registration);

private:
    bool start();
    void stop();
    void run(int stop_fd);
    void post_all(std::uintptr_t event);

    std::function<Messages&()> messages_;
    std::mutex mutex_;
    std::map<Handle, Window> windows_;
    std::thread thread_;
    int stop_pipe_[2] = {-1, -1};
};

}  // namespace wqx::host::linux_host
