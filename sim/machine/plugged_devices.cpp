#include "sim/machine/plugged_devices.h"

#include <algorithm>
#include <cctype>

namespace wqx::sim {

const BenchDevice* PluggedSnapshot::find(std::uint32_t id) const {
    for (const auto& d : devices)
        if (d.id == id) return &d;
    return nullptr;
}

std::optional<LetterOwner> PluggedSnapshot::find_letter(char letter) const {
    const char wanted = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    for (const auto& d : devices)
        for (const auto& u : d.letters)
            if (u.letter == wanted) return LetterOwner{d.id, d.plug_order, u};
    return std::nullopt;
}

std::shared_ptr<const PluggedSnapshot> PluggedDevices::current() {
    const std::uint64_t generation = bench_.generation();
    std::lock_guard lock(mutex_);
    if (snapshot_ && snapshot_->generation == generation) return snapshot_;

    auto fresh = std::make_shared<PluggedSnapshot>();
    // Read after the generation: a change in between only makes the next look re-read.
    fresh->generation = generation;
    for (auto& d : bench_.devices())
        if (d.state == PlugState::Plugged) fresh->devices.push_back(std::move(d));
    std::stable_sort(fresh->devices.begin(), fresh->devices.end(),
                     [](const BenchDevice& a, const BenchDevice& b) { return a.plug_order < b.plug_order; });
    snapshot_ = std::move(fresh);
    return snapshot_;
}

}  // namespace wqx::sim
