// The reserved area's part of the wipe.
#pragma once

#include "wqx/types.h"

namespace wqx::security {

// Zeros the file data of the store the reserved area holds (the zone table's data
// region or the hidden file system's data area), then starts the zone table afresh,
// keeping what the store kept at the area's end (the hidden file system's hex area)
// out of its data region. True when every write succeeded, and on a device without a
// reserved area.
bool WipeReservedStores(DiskInfo& dinfo);

}  // namespace wqx::security
