// SCSI pass-through on a unit's sg node (SG_IO), and the one place that sorts every
// outcome into categories, so diagnostics and callers read a single value.
#pragma once

#include <cstdint>
#include <string>

#include "host/host.h"

namespace wqx::host::linux_host {

enum class SgCategory {
    Good,
    CheckCondition,  // the unit refused: sense key, ASC, ASCQ
    UnitStatus,      // another SCSI status (busy, reservation conflict, ...)
    Transport,       // host adapter or driver error
    Timeout,
    NoDevice,     // the node's device is gone
    Refused,      // the request never started (permissions, bad request)
    Interrupted,  // a signal ended the wait: the command was issued, its outcome is unknown
    Short,        // completed, but the unit sent fewer bytes than the command needs
};

struct SgResult {
    SgCategory category = SgCategory::Good;
    std::uint8_t scsi_status = 0;
    std::uint16_t host_status = 0, driver_status = 0;
    std::uint8_t sense_key = 0, asc = 0, ascq = 0;
    int error = 0;  // errno of a failed ioctl
    std::uint32_t residue = 0;
};

// What the kernel handed back for one request, in the form classify() reads.
struct SgReply {
    int ioctl_errno = 0;      // 0 when the ioctl itself succeeded
    std::uint8_t status = 0;  // SCSI status byte
    std::uint16_t host_status = 0, driver_status = 0;
    const std::uint8_t* sense = nullptr;
    std::uint8_t sense_length = 0;
    std::int32_t resid = 0;
    std::uint32_t data_in = 0;  // bytes of the data-in phase asked for (0 without one)
    std::uint32_t needed = 0;   // of those, the bytes the command cannot do without
};

SgResult classify(const SgReply& reply);

// Decodes fixed (0x70/0x71) and descriptor (0x72/0x73) sense data: each field that the
// bytes at hand (and, in the fixed form, its additional length) reach.
void decode_sense(const std::uint8_t* sense, std::uint8_t length, SgResult& result);

// Of a data-in request of `length` bytes, the bytes its command needs: the full length,
// except for commands whose length is only an allocation length (INQUIRY, MODE SENSE,
// REQUEST SENSE), which need their header.
std::uint32_t bytes_needed(const std::uint8_t* cdb, std::uint32_t length);

// One line for the diagnostics channel.
std::string describe(const SgResult& result);

// Sends `request` on an open sg node (`fd`). The time-out is the request's own, at
// least one second. Fills the request's status and, when sense data is asked for, its
// sense fields (without, they stay 0).
enum class Sense { Ask, DoNotAsk };
SgResult sg_send(int fd, PassThrough& request, Sense sense = Sense::Ask);

}  // namespace wqx::host::linux_host
