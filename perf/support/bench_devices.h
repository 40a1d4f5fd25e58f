// Bench devices in the layouts the benchmarks need, set up through the controller's own
// configuration commands before any program runs on the bench.
#pragma once

#include <cstdint>
#include <filesystem>

#include "sim/machine/bench.h"

namespace wqx::perf {

// A 4190 in the flat layout with a reserved area of `reserved_sectors`.
bool GiveReservedArea(sim::Bench& bench, std::uint32_t id, std::uint32_t reserved_sectors);
// The CD-ROM-only layout (mode 5) of a 4190: one LUN whose descriptor marks a CD-ROM unit.
bool MakeCdromOnly(sim::Bench& bench, std::uint32_t id);
// `bytes` of random data (the same for a given size), so that nothing compresses or skips it.
void WriteRandomFile(const std::filesystem::path& file, std::uint64_t bytes);

}  // namespace wqx::perf
