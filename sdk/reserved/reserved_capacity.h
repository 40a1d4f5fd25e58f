// The size of the reserved area, in sectors.
#pragma once

#include <cstdint>
#include <optional>

#include "wqx/types.h"

namespace wqx::reserved {

// Older controllers keep it in CID bytes 398-399 as a count of 1,024-sector units.
// Newer controllers keep the whole sector count in WPRO bytes 480-483 (the CID field
// holds only its low 16 bits there, so an area of 32 MiB or more would read wrongly);
// the partition-size reader takes it from the same place. None when the block cannot be
// read. On a record the caller opened and locked.
std::optional<std::uint32_t> ReadReservedCapacity(DiskInfo& dinfo);
// The same, 0 when the block cannot be read or the device has no reserved area.
std::uint32_t ReservedCapacity(DiskInfo& dinfo);
// Whether `count` sectors from `lba` lie inside the reserved area: what the entry points
// that take a caller's count check before they touch its buffer (the caller's buffer
// holds the count it asked for, never more than the area).
bool InsideReservedArea(DiskInfo& dinfo, std::uint32_t lba, std::uint32_t count);

}  // namespace wqx::reserved
