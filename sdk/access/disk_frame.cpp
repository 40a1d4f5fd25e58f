#include "access/disk_frame.h"

#include <string>

#include "access/access_state.h"
#include "access/discovery.h"
#include "access/unit_lock.h"
#include "access/volume_lock.h"

namespace wqx::access {

DiskFrame::DiskFrame(char letter, int vistaFlag) : letter_(letter), record_(EmptyDiskInfo()), vista_flag_(vistaFlag) {
    const std::string vendor = vendor_filter(), product = product_filter();
    open(vendor.c_str(), product.c_str());
}

DiskFrame::DiskFrame(char letter, const char* vendor_filter, const char* product_filter, int vistaFlag)
    : letter_(letter), record_(EmptyDiskInfo()), vista_flag_(vistaFlag) {
    open(vendor_filter, product_filter);
}

// The device is held before its record is opened, so that even the open's own commands
// never meet another caller's.
void DiskFrame::open(const char* vendor_filter, const char* product_filter) {
    held_ = AcquireUnit(letter_);
    if (!held_) return;
    opened_ = OpenSpecificWQXDisk(record_, letter_, vendor_filter, product_filter) != 0;
    relock();
}

DiskFrame::~DiskFrame() {
    if (opened_) {
        unlock();
        CloseWQXDisk(record_);
    }
    if (held_) ReleaseUnit(letter_);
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
