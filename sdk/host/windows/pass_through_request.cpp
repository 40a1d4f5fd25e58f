#include "host/windows/pass_through_request.h"

#include "host/windows/scsi_controls.h"


#include <cstddef>
#include <cstring>

namespace wqx::host::windows_host {

namespace {

// The header, then the sense buffer (and, buffered, the data) after it.
struct DirectLayout {
    SCSI_PASS_THROUGH_DIRECT header;
    ULONG align;
    UCHAR sense[kSenseLength];
};
struct BufferedLayout {
    SCSI_PASS_THROUGH header;
    ULONG align;
    UCHAR sense[kSenseLength];
    UCHAR data[8];  // the data starts here; the request is sized for the whole of it
};
constexpr std::size_t kBufferedDataOffset = offsetof(BufferedLayout, data);

// The fields the two headers share, filled the same way.
template <class Header>
void fill_common(Header& h, const PassThrough& r, bool with_sense, ULONG sense_offset) {
    h.Length = sizeof(Header);
    h.PathId = r.path_id;
    h.TargetId = r.target_id;
    h.Lun = r.lun;
    h.CdbLength = r.cdb_length;
    h.SenseInfoLength = with_sense ? kSenseLength : 0;
    h.SenseInfoOffset = with_sense ? sense_offset : 0;
    h.DataIn = data_in_code(r);
    h.DataTransferLength = h.DataIn == SCSI_IOCTL_DATA_UNSPECIFIED ? 0 : r.length;
    h.TimeOutValue = timeout_of(r);
    std::memcpy(h.Cdb, r.cdb, sizeof h.Cdb);
}

}  // namespace

UCHAR data_in_code(const PassThrough& r) {
    if (r.length == 0 || r.direction == DataDirection::None) return SCSI_IOCTL_DATA_UNSPECIFIED;
    return r.direction == DataDirection::In ? SCSI_IOCTL_DATA_IN : SCSI_IOCTL_DATA_OUT;
}

ULONG timeout_of(const PassThrough& r) { return r.timeout_seconds ? r.timeout_seconds : 1; }

PassThroughRequest::PassThroughRequest(const PassThrough& r, RequestForm form) : form_(form) {
    if (form == RequestForm::Buffered) {
        const bool moves_data = data_in_code(r) != SCSI_IOCTL_DATA_UNSPECIFIED;
        bytes_.assign(kBufferedDataOffset + (moves_data ? r.length : 0), 0);
        auto* layout = reinterpret_cast<BufferedLayout*>(bytes_.data());
        fill_common(layout->header, r, true, offsetof(BufferedLayout, sense));
        layout->header.DataBufferOffset = kBufferedDataOffset;
        if (moves_data && data_in_code(r) == SCSI_IOCTL_DATA_OUT)
            std::memcpy(bytes_.data() + kBufferedDataOffset, r.buffer, r.length);
        return;
    }
    bytes_.assign(sizeof(DirectLayout), 0);
    auto* layout = reinterpret_cast<DirectLayout*>(bytes_.data());
    fill_common(layout->header, r, form == RequestForm::Direct, offsetof(DirectLayout, sense));
    layout->header.DataBuffer = layout->header.DataTransferLength ? r.buffer : nullptr;
}

DWORD PassThroughRequest::ioctl() const {
    return form_ == RequestForm::Buffered ? IOCTL_SCSI_PASS_THROUGH : IOCTL_SCSI_PASS_THROUGH_DIRECT;
}

std::uint8_t PassThroughRequest::scsi_status() const {
    // ScsiStatus sits at the same place in both headers.
    return reinterpret_cast<const SCSI_PASS_THROUGH*>(bytes_.data())->ScsiStatus;
}

const std::uint8_t* PassThroughRequest::sense() const {
    return bytes_.data() + (form_ == RequestForm::Buffered ? offsetof(BufferedLayout, sense)
                                                           : offsetof(DirectLayout, sense));
}

std::uint8_t PassThroughRequest::sense_length() const {
    if (form_ == RequestForm::DirectNoSense) return 0;
    const UCHAR returned = reinterpret_cast<const SCSI_PASS_THROUGH*>(bytes_.data())->SenseInfoLength;
    return returned < kSenseLength ? returned : kSenseLength;
}

void PassThroughRequest::copy_data_out(PassThrough& r) const {
    if (form_ != RequestForm::Buffered || data_in_code(r) != SCSI_IOCTL_DATA_IN) return;
    const auto* header = reinterpret_cast<const SCSI_PASS_THROUGH*>(bytes_.data());
    const std::size_t n = header->DataTransferLength < r.length ? header->DataTransferLength : r.length;
    std::memcpy(r.buffer, bytes_.data() + kBufferedDataOffset, n);
}

}  // namespace wqx::host::windows_host
