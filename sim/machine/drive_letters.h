// Drive letters of the simulated machine.
#pragma once

#include <span>
#include <vector>

#include "sim/machine/bench.h"

namespace wqx::sim {

// The first letter a removable unit can receive: A and B belong to floppy drives, C to
// the system disk.
inline constexpr char kFirstUnitLetter = 'D';
inline constexpr char kLastUnitLetter = 'Z';

// Letters for the units of a device being plugged: one per unit in LUN order, each the
// lowest letter that no plugged device holds. Units beyond the last free letter get none.
std::vector<UnitLetter> assign_letters(std::span<const BenchDevice> devices, std::span<const Unit> units);

}  // namespace wqx::sim
