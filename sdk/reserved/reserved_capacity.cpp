#include "reserved/reserved_capacity.h"

#include <array>

#include "access/config_blocks.h"
#include "access/family_table.h"
#include "partition/layout_fields.h"
#include "security/wpro_block.h"

namespace wqx::reserved {

std::optional<std::uint32_t> ReadReservedCapacity(DiskInfo& dinfo) {
    if (access::IsNewerRecord(dinfo)) {
        security::WproBuffer wpro;
        if (security::ReadWproWorkingCopy(dinfo, wpro.all()) == 0) return std::nullopt;
        return partition::Be32(wpro.block().data() + partition::wpro_sizes::kReserved);
    }
    std::array<std::uint8_t, access::kCidBufferSize> cid{};
    if (access::DoReadCID(dinfo, cid) == 0) return std::nullopt;
    return partition::Be16(cid.data() + partition::cid::kReservedField) * partition::kSizeUnit;
}

std::uint32_t ReservedCapacity(DiskInfo& dinfo) { return ReadReservedCapacity(dinfo).value_or(0); }

bool InsideReservedArea(DiskInfo& dinfo, std::uint32_t lba, std::uint32_t count) {
    return std::uint64_t{lba} + count <= ReservedCapacity(dinfo);
}

}  // namespace wqx::reserved
