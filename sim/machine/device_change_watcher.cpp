#include "sim/machine/device_change_watcher.h"

#include <exception>
#include <vector>

#include "wqx/codes.h"

namespace wqx::sim {

DeviceChangeWatcher::DeviceChangeWatcher(Bench& bench, std::function<host::Messages&()> messages)
    : bench_(bench), messages_(std::move(messages)) {}

DeviceChangeWatcher::~DeviceChangeWatcher() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

DeviceChangeWatcher::PluggedSet DeviceChangeWatcher::read_plugged() const {
    PluggedSet set;
    for (const auto& d : bench_.devices())
        if (d.state == PlugState::Plugged) set[d.id] = d.plug_order;
    return set;
}

void DeviceChangeWatcher::add(host::Handle registration, host::Window window) {
    std::lock_guard lock(mutex_);
    windows_[registration] = window;
    if (thread_.joinable()) return;
    generation_ = bench_.generation();
    plugged_ = read_plugged();
    thread_ = std::thread([this] { run(); });
}

void DeviceChangeWatcher::remove(host::Handle registration) {
    std::lock_guard lock(mutex_);
    windows_.erase(registration);
}

void DeviceChangeWatcher::run() {
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, kPollInterval, [this] { return stop_; })) {
        lock.unlock();
        try {
            poll();
        } catch (const std::exception&) {
            // A bench file caught mid-change or corrupt: the next poll tries again.
        }
        lock.lock();
    }
}

void DeviceChangeWatcher::poll() {
    const std::uint64_t generation = bench_.generation();
    if (generation == generation_) return;
    const PluggedSet now = read_plugged();
    std::size_t left = 0, came = 0;
    for (const auto& [id, order] : plugged_) {
        auto it = now.find(id);
        if (it == now.end() || it->second != order) ++left;
    }
    for (const auto& [id, order] : now) {
        auto it = plugged_.find(id);
        if (it == plugged_.end() || it->second != order) ++came;
    }
    generation_ = generation;
    plugged_ = now;
    post_all(WQX_DBT_DEVICEREMOVECOMPLETE, left);
    post_all(WQX_DBT_DEVICEARRIVAL, came);
}

void DeviceChangeWatcher::post_all(std::uintptr_t event, std::size_t count) {
    if (count == 0) return;
    std::vector<host::Window> windows;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [registration, window] : windows_) windows.push_back(window);
    }
    for (std::size_t i = 0; i < count; ++i)
        for (host::Window w : windows) messages_().post(w, WQX_WM_DEVICECHANGE, event, 0);
}

}  // namespace wqx::sim
