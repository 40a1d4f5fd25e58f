#include "partition/fat_sizing.h"

namespace wqx::partition {

std::uint64_t FatEntries(FatType type, std::uint32_t fat_sectors) {
    const std::uint64_t bytes = std::uint64_t{fat_sectors} * kSectorSize;
    switch (type) {
    case FatType::Fat12:
        return bytes * 2 / 3;
    case FatType::Fat16:
        return bytes / 2;
    case FatType::Fat32:
        return bytes / 4;
    }
    return 0;
}

bool FatHoldsClusters(FatType type, std::uint32_t fat_sectors, std::uint32_t clusters) {
    return std::uint64_t{clusters} + kReservedFatEntries <= FatEntries(type, fat_sectors);
}

}  // namespace wqx::partition
