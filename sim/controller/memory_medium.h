// A flash held in memory, for tests and benchmarks: only written sectors cost memory.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>

#include "sim/controller/firmware.h"

namespace wqx::sim {

class MemoryMedium final : public Medium {
public:
    explicit MemoryMedium(std::uint64_t sectors) : sectors_(sectors) {}

    std::uint64_t sectors() const override { return sectors_; }
    // False when the range does not lie inside the medium or is not whole sectors.
    bool read(std::uint64_t sector, std::span<std::uint8_t> out) override;
    bool write(std::uint64_t sector, std::span<const std::uint8_t> in) override;

    std::size_t written_sectors() const { return data_.size(); }

private:
    bool fits(std::uint64_t sector, std::size_t bytes) const;
    std::uint64_t sectors_;
    std::unordered_map<std::uint64_t, std::array<std::uint8_t, 512>> data_;
};

}  // namespace wqx::sim
