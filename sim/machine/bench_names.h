// The names the bench's units answer to besides their letters: the volume each one is
// opened as on the simulated system ("\\.\D:") and its device's serial number.
#pragma once

#include <span>
#include <vector>

#include "host/host.h"
#include "sim/machine/bench.h"

namespace wqx::sim {

// The units of the plugged devices among `devices`, in letter order.
std::vector<host::UnitNames> bench_unit_names(std::span<const BenchDevice> devices);

}  // namespace wqx::sim
