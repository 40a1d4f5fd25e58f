// Station mode (`apply --watch`): the recipe goes to each unit as it is plugged in, a
// worker each, until the stop flag is raised. The plugged devices are looked at once at
// the start and then each time the host reports a device change (on a bench its change
// counter, on this machine the device notifications), never on a timer. A unit is known
// by its serial: one this run is working on or has done (its serial after the run) is
// not started again.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "apply/unit_worker.h"

namespace wqx::cli::apply {

struct StationUnit {
    DeviceView device;  // as it was plugged in
    UnitResult result;
};

// `admit`: whether a plugged device is the recipe's; `refusal`: why it may not start.
using Admit = std::function<bool(const DeviceView&)>;
using Refusal = std::function<std::string(const DeviceView&)>;

// Every unit the station ran, once the stop flag was raised and their workers ended.
std::vector<StationUnit> run_station(RunShared& shared, const Admit& admit, const Refusal& refusal,
                                     const std::atomic<bool>& stop);

}  // namespace wqx::cli::apply
