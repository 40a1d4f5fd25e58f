// The reserved area's size, read where each controller generation keeps it.
#include <optional>

#include "access/config_blocks.h"
#include "access/family_table.h"
#include "identity/open_record.h"
#include "reserved/reserved_capacity.h"
#include "wqx/identity.h"

extern "C" {

int GetReservedBytes(DiskInfo* record, uint32_t* bytes) {
    using namespace wqx::identity;
    if (!IsOpenRecord(record)) return 0;
    // An unidentified controller has no reserved area to read.
    if (!wqx::access::CurrentFamily().identified) {
        if (bytes != nullptr) *bytes = 0;
        return 0;
    }
    const std::optional<std::uint32_t> sectors = wqx::reserved::ReadReservedCapacity(*record);
    if (!sectors) return 0;
    if (bytes != nullptr) *bytes = static_cast<std::uint32_t>(std::uint64_t{*sectors} * wqx::access::kBlockSize);
    return 1;
}

}  // extern "C"
