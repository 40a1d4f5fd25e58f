#include "host/linux/device_monitor.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "host/linux/system_libraries.h"
#include "wqx/codes.h"

namespace wqx::host::linux_host {

namespace {

// With udevd running, its events come after the rules ran (node permissions set);
// without it the kernel's own events are all there is.
const char* event_source() { return ::access("/run/udev/control", F_OK) == 0 ? "udev" : "kernel"; }

}  // namespace

DeviceMonitor::~DeviceMonitor() { stop(); }

bool DeviceMonitor::add(Handle registration, Window window) {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable() && !start()) return false;
    windows_[registration] = window;
    return true;
}

void DeviceMonitor::remove(Handle registration) {
    bool last = false;
    {
        std::lock_guard lock(mutex_);
        // An unknown handle erases nothing, so it does not count as the last one. stop() is called
        // after the lock is released because it joins a thread that may be waiting for this mutex
        // in post_all().
        last = windows_.erase(registration) != 0 && windows_.empty();
    }
    if (last) stop();
}

bool DeviceMonitor::start() {
    if (::pipe2(stop_pipe_, O_CLOEXEC) != 0) return false;
    thread_ = std::thread([this, fd = stop_pipe_[0]] { run(fd); });
    return true;
}

void DeviceMonitor::stop() {
    if (!thread_.joinable()) return;
    // The value does not matter: run() only checks that the pipe is readable.
    const char byte = 0;
    (void)!::write(stop_pipe_[1], &byte, 1);
    thread_.join();
    ::close(stop_pipe_[0]);
    ::close(stop_pipe_[1]);
    stop_pipe_[0] = stop_pipe_[1] = -1;
}

void DeviceMonitor::post_all(std::uintptr_t event) {
    std::vector<Window> windows;
    {
        std::lock_guard lock(mutex_);
        // Copied so that the posts below run without the lock and a slow one does not hold up
        // add() or remove().
        for (const auto& [registration, window] : windows_) windows.push_back(window);
    }
    for (const Window w : windows) messages_().post(w, WQX_WM_DEVICECHANGE, event, 0);
}

void DeviceMonitor::run(int stop_fd) {
    udev* context = udev_calls().udev_new();
    udev_monitor* monitor = context ? udev_calls().udev_monitor_new_from_netlink(context, event_source()) : nullptr;
    if (monitor) {
        udev_calls().udev_monitor_filter_add_match_subsystem_devtype(monitor, "block", "disk");
        udev_calls().udev_monitor_filter_add_match_subsystem_devtype(monitor, "scsi_generic", nullptr);
        udev_calls().udev_monitor_enable_receiving(monitor);
    }
    pollfd fds[2] = {{stop_fd, POLLIN, 0}, {monitor ? udev_calls().udev_monitor_get_fd(monitor) : -1, POLLIN, 0}};
    for (;;) {
        // A signal handled elsewhere in the process interrupts the wait; it is no reason to stop.
        if (::poll(fds, monitor ? 2 : 1, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents & POLLIN) break;
        if (!(fds[1].revents & POLLIN)) continue;
        udev_device* d = udev_calls().udev_monitor_receive_device(monitor);
        if (!d) continue;
        const std::string_view action = udev_calls().udev_device_get_action(d) ? udev_calls().udev_device_get_action(d) : "";
        if (action == "add") post_all(WQX_DBT_DEVICEARRIVAL);
        if (action == "remove") post_all(WQX_DBT_DEVICEREMOVECOMPLETE);
        udev_calls().udev_device_unref(d);
    }
    if (monitor) udev_calls().udev_monitor_unref(monitor);
    if (context) udev_calls().udev_unref(context);
}

}  // namespace wqx::host::linux_host
