// The library's record of a letter's unit, opened (OpenSpecificWQXDisk, no identity
// filter) and locked (LockWQXDisk) for as long as the object lives, for the commands
// that call an entry point on a record.
#pragma once

#include "wqx/types.h"

namespace wqx::cli {

class LockedRecord {
public:
    explicit LockedRecord(char letter);
    ~LockedRecord();
    LockedRecord(const LockedRecord&) = delete;
    LockedRecord& operator=(const LockedRecord&) = delete;

    // False when the letter is no unit of the controller: nothing was locked.
    bool opened() const { return opened_; }
    DiskInfo& record() { return record_; }

private:
    DiskInfo record_{};
    bool opened_ = false;
};

}  // namespace wqx::cli
