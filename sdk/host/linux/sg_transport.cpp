#include "host/linux/sg_transport.h"

#include "host/sense_data.h"

#include <scsi/sg.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace wqx::host::linux_host {

namespace {

constexpr std::uint8_t kStatusCheckCondition = 0x02;
constexpr std::uint16_t kHostTimeOut = 0x03;    // DID_TIME_OUT
constexpr std::uint16_t kHostNoConnect = 0x01;  // DID_NO_CONNECT
constexpr std::uint16_t kDriverTimeOut = 0x06;  // DRIVER_TIMEOUT
constexpr std::uint16_t kDriverSense = 0x08;    // DRIVER_SENSE: sense is valid, not an error by itself
constexpr std::uint8_t kSenseBytes = 32;

int direction_of(DataDirection d, std::uint32_t length) {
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
    }
    return "?";
}

}  // namespace

void decode_sense(const std::uint8_t* sense, std::uint8_t length, SgResult& result) {
    const SenseFields f = decode_sense_fields(sense, length);
    if (f.key == 0 && f.asc == 0 && f.ascq == 0) return;
    result.sense_key = f.key;
    result.asc = f.asc;
    result.ascq = f.ascq;
}

SgResult classify(const SgReply& reply) {
    SgResult r;
    r.error = reply.ioctl_errno;
    if (reply.ioctl_errno != 0) {
        const int e = reply.ioctl_errno;
        r.category = (e == ENODEV || e == ENXIO) ? SgCategory::NoDevice
                     : e == ETIMEDOUT            ? SgCategory::Timeout
                                                 : SgCategory::Refused;
        return r;
    }
    r.scsi_status = reply.status;
    r.host_status = reply.host_status;
    r.driver_status = reply.driver_status;
    r.residue = reply.resid > 0 ? static_cast<std::uint32_t>(reply.resid) : 0;
    decode_sense(reply.sense, reply.sense_length, r);
    const std::uint16_t driver = reply.driver_status & 0x0F;
    if (reply.host_status == kHostTimeOut || driver == kDriverTimeOut) {
        r.category = SgCategory::Timeout;
    } else if (reply.host_status == kHostNoConnect) {
        r.category = SgCategory::NoDevice;
    } else if (reply.host_status != 0 || (driver != 0 && driver != kDriverSense)) {
        r.category = SgCategory::Transport;
    } else if ((reply.status & 0x7E) == kStatusCheckCondition || (driver == kDriverSense && reply.status == 0)) {
        r.category = SgCategory::CheckCondition;
    } else if (reply.status != 0) {
        r.category = SgCategory::UnitStatus;
    }
    return r;
}

std::string describe(const SgResult& r) {
    char text[160];
    std::snprintf(text, sizeof text, "SG_IO: %s (status %02X, host %04X, driver %04X, sense %X/%02X/%02X%s%s)",
                  category_name(r.category), r.scsi_status, r.host_status, r.driver_status, r.sense_key, r.asc, r.ascq,
                  r.error ? ", " : "", r.error ? std::strerror(r.error) : "");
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
    }
    SgResult r = classify(reply);
    request.scsi_status = r.category == SgCategory::CheckCondition ? kStatusCheckCondition : r.scsi_status;
    request.sense_key = r.sense_key;
    request.asc = r.asc;
    request.ascq = r.ascq;
    return r;
}

}  // namespace wqx::host::linux_host
