// What a mode change makes of the requested sizes, and where each region lies in the
// flat space while the device is in its working configuration. Pure arithmetic.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace wqx::partition {

// The two generations order the regions differently in the flat space and round the
// security size differently.
enum class Generation { Newer, Older };

// The largest reserved size the generation's records hold: the older controllers keep
// it in 16 bits of 1,024-sector units (the remainder is dropped), the newer ones in 32
// bits of sectors.
std::uint32_t LargestReserved(Generation generation);

struct ModeSizes {
    std::uint32_t public_size = 0;
    std::uint32_t security_size = 0;
    std::uint32_t independent_size = 0;
};

// The sizes of `mode` in the available space V: requests that do not fit are scaled down
// in proportion, and the last region of each mode takes whatever is left. None for a
// mode above 5.
std::optional<ModeSizes> PlanModeSizes(int mode, std::uint32_t available, const ModeSizes& requested,
                                       Generation generation);

enum class RegionKind { Whole, Independent, Public, Security };

struct Region {
    std::uint32_t start = 0;
    std::uint32_t length = 0;
    RegionKind kind = RegionKind::Whole;
    bool operator==(const Region&) const = default;
};

// Every region the mode change formats, in the order it formats them. The CD-ROM unit's
// region is not among them (its image replaces it); empty security parts are left out.
std::vector<Region> RegionsToFormat(int mode, const ModeSizes& sizes, std::uint32_t available, Generation generation);

// The runs of `former` (the security partition of the layout being replaced) that the
// new layout shows without a login: all of it within the available space but what the
// new layout's security region covers again.
std::vector<Region> ExposedByNewLayout(const Region& former, const std::vector<Region>& new_regions,
                                       std::uint32_t available);

// The region of index WQX_REGION_* in the current layout, or none when the mode has no
// such region (or it is empty).
std::optional<Region> RegionToReformat(int mode, int index, const ModeSizes& sizes, std::uint32_t available,
                                       Generation generation);

}  // namespace wqx::partition
