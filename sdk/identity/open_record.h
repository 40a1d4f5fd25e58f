// The record-based entry points take a record their caller opened and locked; this is
// how they tell one that can carry a command from a null or closed one.
#pragma once

#include "access/access_state.h"
#include "wqx/types.h"

namespace wqx::identity {

// True when `record` is not null and holds the handle its transport sends through: the
// volume on the current system family, the adapter library on the legacy one.
inline bool IsOpenRecord(const DiskInfo* record) {
    if (record == nullptr) return false;
    return access::state().AspiMode != 0 ? access::is_valid(record->hAspiLibrary) : access::is_valid(record->hDisk);
}

}  // namespace wqx::identity
