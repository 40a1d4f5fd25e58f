#include "security/wipe_reserved.h"

#include <cstdint>

#include "reserved/fs_device.h"
#include "reserved/zone_store.h"

namespace wqx::security {

void ResetReservedTable(DiskInfo& dinfo) {
    std::uint32_t first = 0, last = 0;
    reserved::fs::HexArea(dinfo, first, last);
    // The tail to keep free is the whole hex area, its first sector included.
    const std::uint32_t tail = first == 0 && last == 0 ? 0 : last - first + 1;
    reserved::zone::InitZone(dinfo, tail);
}

}  // namespace wqx::security
