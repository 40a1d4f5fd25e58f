#include "reserved/reserved_capacity.h"

#include <array>

#include "access/config_blocks.h"
#include "security/wpro_block.h"

namespace wqx {

namespace {

constexpr std::size_t kCidUnits = 398;      // older: big-endian 16-bit count of 1,024-sector units
constexpr std::uint32_t kUnit = 1024;
constexpr std::size_t kWproSectors = 480;   // newer: big-endian 32-bit sector count

std::uint32_t Be(const std::uint8_t* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
    return v;
}

}  // namespace

std::uint32_t ReservedCapacity(DiskInfo& dinfo) {
    if (dinfo.IsNewController != 0) {
        WproBuffer wpro;
        if (ReadWproWorkingCopy(dinfo, wpro.all()) == 0) return 0;
        return Be(wpro.block().data() + kWproSectors, 4);
    }
    std::array<std::uint8_t, kCidBufferSize> cid{};
    if (DoReadCID(dinfo, cid) == 0) return 0;
    return Be(cid.data() + kCidUnits, 2) * kUnit;
}

}  // namespace wqx
