// The plugged set as this process last saw it, re-read only when the bench generation
// moved, so the command path costs one small read per command.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "sim/machine/bench.h"

namespace wqx::sim {

// The device and unit behind a drive letter.
struct LetterOwner {
    std::uint32_t device_id = 0;
    std::uint64_t plug_order = 0;  // tells a later plug of the same device apart
    UnitLetter unit;
};

struct PluggedSnapshot {
    std::uint64_t generation = 0;
    std::vector<BenchDevice> devices;  // plugged ones, in plug order

    const BenchDevice* find(std::uint32_t id) const;
    std::optional<LetterOwner> find_letter(char letter) const;
};

class PluggedDevices {
public:
    explicit PluggedDevices(Bench& bench) : bench_(bench) {}
    // May throw what the bench throws (a corrupt bench.json).
    std::shared_ptr<const PluggedSnapshot> current();

private:
    Bench& bench_;
    std::mutex mutex_;
    std::shared_ptr<const PluggedSnapshot> snapshot_;
};

}  // namespace wqx::sim
