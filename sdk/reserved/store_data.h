// Where the file data of the store in the reserved area lie: the zone table's data
// region or the hidden file system's data area, as the header in sector 0 names them.
#pragma once

#include <cstdint>
#include <optional>

#include "wqx/types.h"

namespace wqx::reserved {

struct StoreData {
    std::uint32_t capacity = 0;  // the reserved area's sectors; 0 without one
    std::uint32_t first = 0;
    std::uint32_t count = 0;  // 0: no store, or one without data sectors
    // The sectors at the area's end the store keeps out of its data: the hidden file
    // system's hex area, the zone table's tail.
    std::uint32_t tail = 0;
};

// Sector 0 names a store when it starts with the store's header text and its numbers
// lie inside the area; anything else is no store (count 0), and so is a device without
// a reserved area. None when the area's size or sector 0 cannot be read. On a record
// the caller opened and locked.
std::optional<StoreData> FindStoreData(DiskInfo& dinfo);

}  // namespace wqx::reserved
