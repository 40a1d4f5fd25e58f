// bench.json as a record: the simulated machine's system family and its devices.
//
// The document may carry keys of other components; they survive every change because
// a change writes only the keys below back into the document it was read from.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/machine/bench.h"

namespace wqx::sim {

struct BenchState {
    OsFamily os = OsFamily::Nt;
    std::uint32_t next_id = 1;
    std::uint64_t plug_counter = 0;    // source of BenchDevice::plug_order
    std::vector<BenchDevice> devices;  // in order of creation

    BenchDevice* find(std::uint32_t id);
    const BenchDevice* find(std::uint32_t id) const;
};

// StoreError naming `file` when the document does not have the expected shape.
BenchState parse_bench_state(const nlohmann::json& doc, const std::filesystem::path& file);
void store_bench_state(const BenchState& state, nlohmann::json& doc);

}  // namespace wqx::sim
