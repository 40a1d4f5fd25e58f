/*
 * Holds a unit's record open and locked for the lifetime of one object: both constructors open
 * first and lock through relock(), and the destructor unlocks before it closes. Two flags turn a
 * repeated unlock or relock into a no-op.
 */
#include "access/disk_frame.h"

#include "access/access_state.h"
#include "access/discovery.h"
#include "access/volume_lock.h"

namespace wqx::access {

DiskFrame::DiskFrame(char letter, int vistaFlag) : record_(EmptyDiskInfo()), vista_flag_(vistaFlag) {
    opened_ = OpenSpecificWQXDisk(record_, letter) != 0;
    relock();
}

DiskFrame::DiskFrame(char letter, const char* vendor_filter, const char* product_filter, int vistaFlag)
    : record_(EmptyDiskInfo()), vista_flag_(vistaFlag) {
    opened_ = OpenSpecificWQXDisk(record_, letter, vendor_filter, product_filter) != 0;
    relock();
}

DiskFrame::~DiskFrame() {
    if (!opened_) return;
    unlock();
    CloseWQXDisk(record_);
}

void DiskFrame::unlock() {
    if (!opened_ || !locked_) return;
    UnLockWQXDisk(record_, vista_flag_);
    locked_ = false;
}

void DiskFrame::relock() {
    if (!opened_ || locked_) return;
    lock_result_ = LockWQXDisk(record_, vista_flag_);
    // Set whatever the lock's result was, so every lock attempt is paired with one UnLockWQXDisk
    // call.
    locked_ = true;
}

}  // namespace wqx::access
