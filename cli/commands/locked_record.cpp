#include "commands/locked_record.h"

#include "wqx/access.h"

namespace wqx::cli {

namespace {

// These commands work on a part of a unit, not on the whole of it.
constexpr int kPartLock = 0;

}  // namespace

LockedRecord::LockedRecord(char letter) {
    opened_ = OpenSpecificWQXDisk(&record_, letter, nullptr, nullptr) != 0;
    // As in the library's own entry points, a failed lock lets the commands fail.
    if (opened_) LockWQXDisk(&record_, kPartLock);
}

LockedRecord::~LockedRecord() {
    if (!opened_) return;
    UnLockWQXDisk(&record_, kPartLock);
    CloseWQXDisk(&record_);
}

}  // namespace wqx::cli
