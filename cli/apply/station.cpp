#include "apply/station.h"

#include <chrono>
#include <list>
#include <mutex>
#include <set>
#include <thread>

namespace wqx::cli::apply {

namespace {

// How often the plugged devices are looked at.
constexpr auto kLookAgain = std::chrono::milliseconds(250);

class Station {
public:
    Station(RunShared& shared, const Admit& admit, const Refusal& refusal)
        : shared_(shared), admit_(admit), refusal_(refusal) {
        shared_.claim = [this](const std::string& serial) { claim(serial); };
    }
    ~Station() { shared_.claim = nullptr; }
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    void look();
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

void Station::look() {
    for (const DeviceView& device : list_devices(shared_.tool)) {
        if (device.units.empty()) continue;
        {
            const std::lock_guard lock(mutex_);
            if (claimed_.count(device.serial) != 0) continue;
        }
        if (!admit_(device) || !claim(device.serial)) continue;
        start(device);
    }
}

std::vector<StationUnit> Station::finish() {
    for (std::thread& t : workers_) t.join();
    return {units_.begin(), units_.end()};
}

}  // namespace

std::vector<StationUnit> run_station(RunShared& shared, const Admit& admit, const Refusal& refusal,
                                     const std::atomic<bool>& stop) {
    Station station(shared, admit, refusal);
    while (!stop.load()) {
        station.look();
        for (auto waited = std::chrono::milliseconds(0); waited < kLookAgain && !stop.load(); waited += kLookAgain / 5)
            std::this_thread::sleep_for(kLookAgain / 5);
    }
    return station.finish();
}

}  // namespace wqx::cli::apply
