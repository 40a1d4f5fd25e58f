// Whether a device has a unit switched to read-only. Repartitioning or re-formatting it
// is refused on every family (write-protected) before anything is written.
#pragma once

#include "identity/flag_site.h"
#include "partition/layout_fields.h"
#include "partition/layout_records.h"

namespace wqx::partition {

// Older controllers keep one bit per unit in the WPRO block's write-protect byte; the
// newer ones bit 0 of each unit's LUN descriptor in the CID block.
inline bool HasReadOnlyUnit(LayoutRecords& records, bool newer) {
    if (!newer) return records.block()[security::wpro::kOlderReadOnlyBits] != 0;
    for (int n = 0; n < identity::kNewerUnits; ++n)
        if ((records.cid[identity::kCidUnitFlags + static_cast<std::size_t>(n)] & identity::kCidReadOnlyBit) != 0)
            return true;
    return false;
}

}  // namespace wqx::partition
