#include "apply/station.h"

#include <chrono>
#include <list>
#include <mutex>
#include <set>
#include <thread>

#include "commands/message_capture.h"
#include "wqx/access.h"
#include "wqx/codes.h"

namespace wqx::cli::apply {

namespace {

// How long a wait for a device change lasts before the stop flag is looked at again.
constexpr auto kStopLook = std::chrono::milliseconds(100);

bool is_device_change(const PostedMessage& m) { return m.message == WQX_WM_DEVICECHANGE; }

// The host's device-change notifications (the bench's change counter, this machine's
// device events), registered before the first look so that no change falls between.
class DeviceChanges {
public:
    DeviceChanges() { RegisterDiskNotification(1, messages_.window()); }
    ~DeviceChanges() { RegisterDiskNotification(0, messages_.window()); }
    DeviceChanges(const DeviceChanges&) = delete;
    DeviceChanges& operator=(const DeviceChanges&) = delete;

    // True when a device came or went within `limit`.
    bool wait(std::chrono::milliseconds limit) {
        for (const PostedMessage& m : messages_.wait_and_take(limit, &is_device_change))
            if (is_device_change(m)) return true;
        return false;
    }

private:
    MessageCapture messages_;
};

class Station {
public:
    Station(RunShared& shared, const Admit& admit, const Refusal& refusal)
        : shared_(shared), admit_(admit), refusal_(refusal) {
        shared_.claim = [this](const std::string& serial) { claim(serial); };
    }
    ~Station() { shared_.claim = nullptr; }
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // True when a device was passed over because its serial could not be read.
    bool look();
    std::vector<StationUnit> finish();

private:
    bool claim(const std::string& serial) {
        const std::lock_guard lock(mutex_);
        return claimed_.insert(serial).second;
    }
    void start(const DeviceView& device);

    RunShared& shared_;
    const Admit& admit_;
    const Refusal& refusal_;
    std::mutex mutex_;
    std::set<std::string> claimed_;
    std::list<StationUnit> units_;  // a worker's entry stays where it is
    std::vector<std::thread> workers_;
};

void Station::start(const DeviceView& plugged) {
    std::vector<DeviceView> device{plugged};
    note_bench_ids(shared_.tool, device);
    StationUnit& unit = units_.emplace_back(StationUnit{device.front(), {}});
    const std::size_t line = shared_.board.add(std::string(1, unit.device.first_letter()));
    const std::string why = refusal_(unit.device);
    workers_.emplace_back([this, &unit, line, why] { unit.result = run_unit(shared_, unit.device, line, why); });
}

bool Station::look() {
    bool unread = false;
    for (const DeviceView& device : list_devices(shared_.tool)) {
        if (device.units.empty()) continue;
        // A device whose serial could not be read (a worker holds it, or it is starting
        // again) cannot be told from one in progress: it is looked at again shortly.
        if (device.serial.empty()) {
            unread = true;
            continue;
        }
        {
            const std::lock_guard lock(mutex_);
            if (claimed_.count(device.serial) != 0) continue;
        }
        if (!admit_(device) || !claim(device.serial)) continue;
        start(device);
    }
    return unread;
}

std::vector<StationUnit> Station::finish() {
    for (std::thread& t : workers_) t.join();
    return {units_.begin(), units_.end()};
}

}  // namespace

std::vector<StationUnit> run_station(RunShared& shared, const Admit& admit, const Refusal& refusal,
                                     const std::atomic<bool>& stop) {
    DeviceChanges changes;
    Station station(shared, admit, refusal);
    bool again = station.look();
    while (!stop.load())
        if (changes.wait(kStopLook) || again) again = station.look();
    return station.finish();
}

}  // namespace wqx::cli::apply
