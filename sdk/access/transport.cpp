/*
 * Sends SCSI commands to a unit, choosing the route at each call from AspiMode in the shared
 * state: pass-through on a volume handle, or a request to the ASPI library. The functions that
 * take bare handles leave the ASPI address to the current selection. SCSICommandProcess works from
 * a record instead and addresses that record's own adapter, target and LUN. Apart from
 * ReadCapacity, which returns a number from the answer, the public functions return 1 for success
 * and 0 for failure.
 */
#include "access/transport.h"

#include "access/access_state.h"
#include "access/aspi_request.h"
#include "access/command_block.h"
#include "access/diagnostics.h"
#include "access/pass_through.h"

namespace wqx::access {

namespace {

// One transport: the pass-through form on the current family, the ASPI request on the
// legacy one.
bool Transfer(host::Handle hDisk, host::Handle hAspiLibrary, const CommandBlock& cb, void* buffer, std::uint32_t length,
              bool data_in, std::uint32_t timeout, std::uint32_t lun) {
    if (state().AspiMode != 0) {
        // With no address selected nothing is sent and the transfer fails. The volume handle and
        // the time-out play no part on this route.
        const auto address = SelectedAspiAddress(lun);
        return address && SendAspiRequest(hAspiLibrary, *address, data_in, kAspiCdbLength, cb, buffer, length);
    }
    PassThroughForm form;
    form.direction = data_in ? host::DataDirection::In : host::DataDirection::Out;
    form.timeout_seconds = timeout;
    return SendPassThrough(hDisk, cb, form, buffer, length);
}

std::uint32_t LastSystemError() { return host::current().plug_and_play().last_error(); }

}  // namespace

int SCSICommandRead(host::Handle hDisk, host::Handle hAspiLibrary, const CommandBlock& cb, void* buffer,
                    std::uint32_t length) {
    const bool ok = Transfer(hDisk, hAspiLibrary, cb, buffer, length, true, kReadTimeout, 0);
    // The error is printed in hexadecimal, so system error 21 shows as 15. ASPI failures are left
    // out, as they do not come through the volume request.
    if (!ok && state().AspiMode == 0) DebugF("%02X", LastSystemError());
    return ok ? 1 : 0;
}

// Differs from SCSICommandRead in passing the caller's LUN to the ASPI address lookup, in having
// its own time-out and in logging nothing here on failure.
int SCSICommandReadLun(host::Handle hDisk, host::Handle hAspiLibrary, const CommandBlock& cb, void* buffer,
                       std::uint32_t length, std::uint32_t lun) {
    return Transfer(hDisk, hAspiLibrary, cb, buffer, length, true, kReadLunTimeout, lun) ? 1 : 0;
}

int SCSICommandWrite(host::Handle hDisk, host::Handle hAspiLibrary, const CommandBlock& cb, const void* buffer,
                     std::uint32_t length) {
    // Data-out: the buffer is only read.
    const bool ok = Transfer(hDisk, hAspiLibrary, cb, const_cast<void*>(buffer), length, false, kWriteTimeout, 0);
    if (!ok && state().AspiMode == 0) Debug("SCSICommandWrite fail!\n");
    return ok ? 1 : 0;
}

namespace {

// A record's own command: on the legacy family to the record's adapter, target and LUN,
// whatever the direction; on the current family through the record's volume.
int RecordTransfer(const DiskInfo& dinfo, bool data_in, const CommandBlock& cb, void* buffer, std::uint32_t length) {
    // Pass-through reuses the two public functions for their time-outs and failure messages. The
    // ASPI route must not, since they would address the selected unit rather than this record's.
    if (state().AspiMode == 0) {
        return data_in ? SCSICommandRead(dinfo.hDisk, dinfo.hAspiLibrary, cb, buffer, length)
                       : SCSICommandWrite(dinfo.hDisk, dinfo.hAspiLibrary, cb, buffer, length);
    }
    return SendAspiRequest(dinfo.hAspiLibrary, RecordAspiAddress(dinfo), data_in, kAspiCdbLength, cb, buffer, length)
               ? 1
               : 0;
}

}  // namespace

int SCSICommandProcess(const DiskInfo* dinfo, int iMode, const CommandBlock& cb, void* buffer,
                       std::uint32_t BufLength) {
    TraceText("SCSICommandProcess() In\r\n");
    if (dinfo == nullptr) {
        TraceText("dinfo is NULL , return false\r\n");
        return 0;
    }
    TraceValue(static_cast<std::int64_t>(dinfo->hDisk), "hDisk");
    TraceValue(iMode, "iMode");
    TraceValue(cb.bytes[0], "Command[0x00]");
    TraceValue(cb.bytes[1], "Command[0x01]");
    TraceValue(cb.bytes[11], "Command[0x0B]");
    TraceValue(BufLength, "BufLength");

    if (iMode == kModeDataIn) {
        const int result = RecordTransfer(*dinfo, true, cb, buffer, BufLength);
        TraceValue(result, "SCSICommandRead() return value");
        if (result == 0) Debug("Read Fail!!");
        return result;
    }
    if (iMode == kModeDataOut) {
        const int result = RecordTransfer(*dinfo, false, cb, buffer, BufLength);
        TraceValue(result, "SCSICommandWrite() return value");
        if (result == 0) Debug("Write Fail!!");
        return result;
    }
    // Any other mode sends nothing and counts as failure, although the command has already been
    // traced.
    return 0;
}

// Returns the first four bytes of the READ CAPACITY answer, which hold the address of the last
// block and not the number of blocks: 00 00 03 FF gives 1023 for a unit of 1024 blocks. A failed
// request gives 0.
std::uint32_t ReadCapacity(host::Handle hAspiLibrary, std::uint8_t adapter, std::uint8_t target, host::Handle hDisk,
                           std::uint32_t lun) {
    CommandBlock cb{};
    cb.bytes[0] = kOpReadCapacity;
    std::uint8_t answer[8] = {};
    bool ok = false;
    if (state().AspiMode != 0) {
        ok = SendAspiRequest(hAspiLibrary, AspiAddress{adapter, target, static_cast<std::uint8_t>(lun)}, true, 10, cb,
                             answer, sizeof answer);
    } else {
        // The direction is left at the form's default, data-in, and the 8-byte answer travels
        // inside the request.
        PassThroughForm form;
        form.timeout_seconds = kCapacityTimeout;
        form.buffered = true;
        ok = SendPassThrough(hDisk, cb, form, answer, sizeof answer);
    }
    return ok ? BigEndian32(answer) : 0;
}

}  // namespace wqx::access
