/*
 * Keeps a flash as a hash map from sector number to 512 bytes. Reads and writes pass the same
 * range check before touching anything, so a refused transfer changes neither buffer nor map. A
 * sector without an entry reads as zeros.
 */
#include "sim/controller/memory_medium.h"

#include <algorithm>

#include "sim/controller/bytes.h"

namespace wqx::sim {

bool MemoryMedium::fits(std::uint64_t sector, std::size_t bytes) const {
    return bytes % 512 == 0 && bytes::run_fits(sector, bytes / 512, sectors_);
}

bool MemoryMedium::read(std::uint64_t sector, std::span<std::uint8_t> out) {
    if (!fits(sector, out.size())) return false;
    for (std::size_t i = 0; i * 512 < out.size(); ++i) {
        const auto chunk = out.subspan(i * 512, 512);
        // Looks up with find because operator[] would add an entry for a sector that was merely
        // read.
        const auto it = data_.find(sector + i);
        if (it == data_.end())
            std::fill(chunk.begin(), chunk.end(), 0);
        else
            std::copy(it->second.begin(), it->second.end(), chunk.begin());
    }
    return true;
}

bool MemoryMedium::write(std::uint64_t sector, std::span<const std::uint8_t> in) {
    if (!fits(sector, in.size())) return false;
    for (std::size_t i = 0; i * 512 < in.size(); ++i) {
        auto& s = data_[sector + i];
        std::copy_n(in.begin() + static_cast<std::ptrdiff_t>(i * 512), 512, s.begin());
    }
    return true;
}

}  // namespace wqx::sim
