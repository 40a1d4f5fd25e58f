// The frame of the security entry points: the record of a drive letter opened and
// locked, and the WPRO block's working copy read from it.
#pragma once

#include "access/disk_frame.h"
#include "security/password_field.h"
#include "security/wpro_block.h"

namespace wqx::security {

class WproSession {
public:
    explicit WproSession(char letter) : frame_(letter) {}

    bool opened() const { return frame_.opened(); }
    bool locked() const { return frame_.lock_result() != 0; }
    // Reads the working copy; false when the record was not opened or the read failed.
    bool read() { return opened() && ReadWproWorkingCopy(frame_.record(), buffer_.all()) != 0; }
    // Writes the working copy back; its success.
    bool write() { return WriteWproWorkingCopy(frame_.record(), buffer_.all()) != 0; }

    DiskInfo& record() { return frame_.record(); }
    access::DiskFrame& frame() { return frame_; }
    WproBlock block() { return buffer_.block(); }
    WproBuffer& buffer() { return buffer_; }

private:
    access::DiskFrame frame_;
    WproBuffer buffer_;
};

}  // namespace wqx::security
