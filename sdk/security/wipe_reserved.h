// The reserved area's part of the wipe.
#pragma once

#include "wqx/types.h"

namespace wqx::security {

// Starts the reserved area's zone table afresh, keeping the hidden file system's hex
// area out of its data region. Results are not looked at.
void ResetReservedTable(DiskInfo& dinfo);

}  // namespace wqx::security
