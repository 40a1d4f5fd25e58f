// The SCSI pass-through requests of the Windows host, laid out for the build's pointer
// size: on x64 the structures are larger than their 32-bit forms, so the sense and data
// offsets come from offsetof, never from fixed figures.
#pragma once

#include <cstdint>
#include <vector>

#include "host/host.h"
#include "host/windows/win32_api.h"

namespace wqx::host::windows_host {

enum class RequestForm {
    Direct,          // IOCTL_SCSI_PASS_THROUGH_DIRECT: data in place, sense asked for
    DirectNoSense,   // the direct sector request: data in place, no sense buffer
    Buffered,        // IOCTL_SCSI_PASS_THROUGH: the data inside the request
};

inline constexpr std::uint8_t kSenseLength = 32;

// One request in its system form, ready for DeviceIoControl (in and out buffer alike).
class PassThroughRequest {
public:
    PassThroughRequest(const PassThrough& request, RequestForm form);

    DWORD ioctl() const;
    void* bytes() { return bytes_.data(); }
    DWORD size() const { return static_cast<DWORD>(bytes_.size()); }

    std::uint8_t scsi_status() const;
    const std::uint8_t* sense() const;
    std::uint8_t sense_length() const;  // what the unit returned, at most kSenseLength
    // After a buffered data-in request, its data into the caller's buffer.
    void copy_data_out(PassThrough& request) const;

private:
    RequestForm form_;
    std::vector<std::uint8_t> bytes_;
};

// The data-phase direction as the system codes it.
UCHAR data_in_code(const PassThrough& request);
// The request's time-out, at least one second.
ULONG timeout_of(const PassThrough& request);

}  // namespace wqx::host::windows_host
