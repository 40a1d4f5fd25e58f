// The frame every entry point that takes a drive letter runs: open a record with the
// library's identity filters, lock it, do the work, unlock and close it again.
#pragma once

#include "wqx/types.h"

namespace wqx::access {

class DiskFrame {
public:
    explicit DiskFrame(char letter, int vistaFlag = 0);
    // With the identity filters a worker copied from its parameter block.
    DiskFrame(char letter, const char* vendor_filter, const char* product_filter, int vistaFlag = 0);
    ~DiskFrame();
    DiskFrame(const DiskFrame&) = delete;
    DiskFrame& operator=(const DiskFrame&) = delete;

    // False when the letter is no unit of the controller, or another process kept its
    // device for the whole device wait: nothing was locked.
    bool opened() const { return opened_; }
    // The lock's result; callers as a rule carry on regardless and let the commands fail.
    int lock_result() const { return lock_result_; }
    DiskInfo& record() { return record_; }

    // For work that another frame on the same unit does in between (a whole-unit
    // format): release the lock and take it again. Nothing happens to a record that
    // was not opened; the new lock's result replaces the old one.
    void unlock();
    void relock();

private:
    void open(const char* vendor_filter, const char* product_filter);

    char letter_;
    bool held_ = false;  // the device's hold, from before the open to after the close
    DiskInfo record_;
    int vista_flag_ = 0;
    bool opened_ = false;
    int lock_result_ = 0;
    bool locked_ = false;
};

}  // namespace wqx::access
