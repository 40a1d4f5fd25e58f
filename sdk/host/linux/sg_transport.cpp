#include "host/linux/sg_transport.h"

#include "host/sense_data.h"

#include <scsi/sg.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace wqx::host::linux_host {

namespace {

constexpr std::uint8_t kStatusCheckCondition = 0x02;
constexpr std::uint8_t kStatusConditionMet = 0x04;
constexpr std::uint8_t kStatusCommandTerminated = 0x22;
constexpr std::uint8_t kKeyNoSense = 0x00, kKeyRecoveredError = 0x01;
constexpr std::uint16_t kHostTimeOut = 0x03;    // DID_TIME_OUT
constexpr std::uint16_t kHostNoConnect = 0x01;  // DID_NO_CONNECT
constexpr std::uint16_t kDriverTimeOut = 0x06;  // DRIVER_TIMEOUT
constexpr std::uint16_t kDriverSense = 0x08;    // DRIVER_SENSE: sense is valid, not an error by itself
constexpr std::uint8_t kSenseBytes = 32;

int direction_of(DataDirection d, std::uint32_t length) {
    // A zero length overrides the direction, so the kernel is not told of a transfer that has no
    // bytes.
    if (length == 0) return SG_DXFER_NONE;
    switch (d) {
    case DataDirection::In:
        return SG_DXFER_FROM_DEV;
    case DataDirection::Out:
        return SG_DXFER_TO_DEV;
    case DataDirection::None:
        return SG_DXFER_NONE;
    }
    return SG_DXFER_NONE;
}

const char* category_name(SgCategory c) {
    switch (c) {
    case SgCategory::Good:
        return "good";
    case SgCategory::CheckCondition:
        return "check condition";
    case SgCategory::UnitStatus:
        return "unit status";
    case SgCategory::Transport:
        return "transport error";
    case SgCategory::Timeout:
        return "time-out";
    case SgCategory::NoDevice:
        return "no such device";
    case SgCategory::Refused:
        return "request refused";
    case SgCategory::Interrupted:
        return "interrupted (the command was issued, its outcome is unknown)";
    case SgCategory::Short:
        return "short data-in";
    }
    return "?";
}

}  // namespace

void decode_sense(const std::uint8_t* sense, std::uint8_t length, SgResult& result) {
    const SenseFields f = decode_sense_fields(sense, length);
    result.sense_key = f.key;
    result.asc = f.asc;
    result.ascq = f.ascq;
}

namespace {

SgCategory os_error_category(int e) {
    if (e == ENODEV || e == ENXIO) return SgCategory::NoDevice;
    if (e == ETIMEDOUT) return SgCategory::Timeout;
    if (e == EINTR) return SgCategory::Interrupted;
    return SgCategory::Refused;
}

// The unit reported sense data; NO SENSE and RECOVERED ERROR mean it completed the command.
SgCategory sense_category(const SgReply& reply, const SgResult& r) {
    const bool decoded = reply.sense != nullptr && reply.sense_length > 2 && (reply.sense[0] & 0x7C) == 0x70;
    const bool completed = decoded && (r.sense_key == kKeyNoSense || r.sense_key == kKeyRecoveredError);
    return completed ? SgCategory::Good : SgCategory::CheckCondition;
}

SgCategory status_category(const SgReply& reply, const SgResult& r) {
    const std::uint16_t driver = reply.driver_status & 0x0F;
    const std::uint8_t status = reply.status & 0x7E;
    if (reply.host_status == kHostTimeOut || driver == kDriverTimeOut) return SgCategory::Timeout;
    if (reply.host_status == kHostNoConnect) return SgCategory::NoDevice;
    if (reply.host_status != 0 || (driver != 0 && driver != kDriverSense)) return SgCategory::Transport;
    if (driver == kDriverSense || status == kStatusCheckCondition || status == kStatusCommandTerminated)
        return sense_category(reply, r);
    if (status != 0 && status != kStatusConditionMet) return SgCategory::UnitStatus;
    return SgCategory::Good;
}

}  // namespace

SgResult classify(const SgReply& reply) {
    SgResult r;
    r.error = reply.ioctl_errno;
    if (reply.ioctl_errno != 0) {
        r.category = os_error_category(reply.ioctl_errno);
        return r;
    }
    r.scsi_status = reply.status;
    r.host_status = reply.host_status;
    r.driver_status = reply.driver_status;
    r.residue = reply.resid > 0 ? std::min(static_cast<std::uint32_t>(reply.resid), reply.data_in) : 0;
    decode_sense(reply.sense, reply.sense_length, r);
    r.category = status_category(reply, r);
    if (r.category == SgCategory::Good && reply.data_in - r.residue < reply.needed) r.category = SgCategory::Short;
    return r;
}

std::uint32_t bytes_needed(const std::uint8_t* cdb, std::uint32_t length) {
    std::uint32_t header = length;
    switch (cdb[0]) {
    case 0x03:  // REQUEST SENSE
        header = 8;
        break;
    case 0x12:  // INQUIRY
        header = 5;
        break;
    case 0x1A:  // MODE SENSE (6)
        header = 4;
        break;
    case 0x5A:  // MODE SENSE (10)
        header = 8;
        break;
    default:
        break;
    }
    return std::min(header, length);
}

std::string describe(const SgResult& r) {
    char text[224];
    std::snprintf(text, sizeof text,
                  "SG_IO: %s (status %02X, host %04X, driver %04X, sense %X/%02X/%02X, residue %u%s%s)",
                  category_name(r.category), r.scsi_status, r.host_status, r.driver_status, r.sense_key, r.asc, r.ascq,
                  static_cast<unsigned>(r.residue), r.error ? ", " : "", r.error ? std::strerror(r.error) : "");
    return text;
}

SgResult sg_send(int fd, PassThrough& request, Sense sense_wanted) {
    std::uint8_t sense[kSenseBytes] = {};
    sg_io_hdr_t io{};
    io.interface_id = 'S';
    io.cmd_len = request.cdb_length;
    io.cmdp = request.cdb;
    io.dxfer_direction = direction_of(request.direction, request.length);
    io.dxfer_len = io.dxfer_direction == SG_DXFER_NONE ? 0 : request.length;
    io.dxferp = io.dxfer_len ? request.buffer : nullptr;
    if (sense_wanted == Sense::Ask) {
        io.mx_sb_len = kSenseBytes;
        io.sbp = sense;
    }
    io.timeout = (request.timeout_seconds ? request.timeout_seconds : 1) * 1000u;

    SgReply reply;
    if (request.cdb_length < 6 || request.cdb_length > sizeof request.cdb) {
        reply.ioctl_errno = EINVAL;
    } else if (::ioctl(fd, SG_IO, &io) != 0) {
        reply.ioctl_errno = errno;
    } else {
        reply.status = io.status;
        reply.host_status = io.host_status;
        reply.driver_status = io.driver_status;
        reply.sense = sense;
        reply.sense_length = io.sb_len_wr;
        reply.resid = io.resid;
        if (io.dxfer_direction == SG_DXFER_FROM_DEV) {
            reply.data_in = io.dxfer_len;
            reply.needed = bytes_needed(request.cdb, io.dxfer_len);
        }
    }
    SgResult r = classify(reply);
    request.scsi_status = r.category == SgCategory::CheckCondition ? kStatusCheckCondition : r.scsi_status;
    request.sense_key = r.sense_key;
    request.asc = r.asc;
    request.ascq = r.ascq;
    return r;
}

}  // namespace wqx::host::linux_host
