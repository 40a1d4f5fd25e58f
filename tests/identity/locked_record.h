// A record opened and locked on a drive letter, as the record-based entry points expect
// their caller to hand it over; unlocked and closed at the end of the scope.
#pragma once

#include "wqx/access.h"
#include "wqx/types.h"

namespace wqx::test {

class LockedRecord {
public:
    explicit LockedRecord(char letter) {
        opened_ = OpenSpecificWQXDisk(&record_, letter, nullptr, nullptr) != 0;
        if (opened_) LockWQXDisk(&record_, 0);
    }
    ~LockedRecord() { release(); }
    LockedRecord(const LockedRecord&) = delete;
    LockedRecord& operator=(const LockedRecord&) = delete;

    bool opened() const { return opened_; }
    DiskInfo* get() { return &record_; }
    // Unlocks and closes it; the record then names no volume.
    void release() {
        if (!opened_) return;
        UnLockWQXDisk(&record_, 0);
        CloseWQXDisk(&record_);
        opened_ = false;
    }

private:
    DiskInfo record_{};
    bool opened_ = false;
};

}  // namespace wqx::test
