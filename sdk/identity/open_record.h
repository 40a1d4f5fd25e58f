// The record-based entry points take a record their caller opened and locked; this is
// how they tell one that can carry a command from a null or closed one.
#pragma once

#include "access/transport.h"
#include "wqx/types.h"

namespace wqx::identity {

// True when `record` is not null and holds the handle its transport sends through: the
// volume on the current system family, the adapter library on the legacy one.
inline bool IsOpenRecord(const DiskInfo* record) {
    if (record == nullptr) return false;
    return access::ActiveTransport().IsOpen(*record);
}

}  // namespace wqx::identity
