#include "access/transport.h"

#include "access/access_state.h"
#include "access/command_block.h"
#include "access/diagnostics.h"
#include "access/transport_backends.h"

namespace wqx::access {

// The one place the transport is chosen.
const Transport& ActiveTransport() { return state().AspiMode != 0 ? AspiTransport() : PassThroughTransport(); }

const Transport& ChooseTransport() {
    state().AspiMode = IsAspiSystem();
    return ActiveTransport();
}

namespace {

constexpr TransferTerms kReadTerms{.data_in = true, .timeout_seconds = kReadTimeout, .note = FailureNote::SystemError};
constexpr TransferTerms kWriteTerms{.data_in = false, .timeout_seconds = kWriteTimeout, .note = FailureNote::WriteFailed};

int SendOnSelected(host::Handle hDisk, host::Handle hAspiLibrary, const CommandBlock& cb, void* buffer,
                   std::uint32_t length, std::uint32_t lun, const TransferTerms& terms) {
    const Route route{hDisk, hAspiLibrary, std::nullopt, lun};
    return ActiveTransport().Send(route, cb, buffer, length, terms) ? 1 : 0;
}

}  // namespace

int SCSICommandRead(host::Handle hDisk, host::Handle hAspiLibrary, const CommandBlock& cb, void* buffer,
                    std::uint32_t length) {
    return SendOnSelected(hDisk, hAspiLibrary, cb, buffer, length, 0, kReadTerms);
}

int SCSICommandReadLun(host::Handle hDisk, host::Handle hAspiLibrary, const CommandBlock& cb, void* buffer,
                       std::uint32_t length, std::uint32_t lun) {
    const TransferTerms terms{.data_in = true, .timeout_seconds = kReadLunTimeout};
    return SendOnSelected(hDisk, hAspiLibrary, cb, buffer, length, lun, terms);
}

int SCSICommandWrite(host::Handle hDisk, host::Handle hAspiLibrary, const CommandBlock& cb, const void* buffer,
                     std::uint32_t length) {
    // Data-out: the buffer is only read.
    return SendOnSelected(hDisk, hAspiLibrary, cb, const_cast<void*>(buffer), length, 0, kWriteTerms);
}

namespace {

// A record's own command: on the legacy family to the record's adapter, target and LUN.
int SendForRecord(const DiskInfo& dinfo, bool data_in, const CommandBlock& cb, void* buffer, std::uint32_t length) {
    const Route route{dinfo.hDisk, dinfo.hAspiLibrary, RecordAspiAddress(dinfo)};
    return ActiveTransport().Send(route, cb, buffer, length, data_in ? kReadTerms : kWriteTerms) ? 1 : 0;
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
        const int result = SendForRecord(*dinfo, true, cb, buffer, BufLength);
        TraceValue(result, "SCSICommandRead() return value");
        if (result == 0) Debug("Read Fail!!");
        return result;
    }
    if (iMode == kModeDataOut) {
        const int result = SendForRecord(*dinfo, false, cb, buffer, BufLength);
        TraceValue(result, "SCSICommandWrite() return value");
        if (result == 0) Debug("Write Fail!!");
        return result;
    }
    return 0;
}

std::uint32_t ReadCapacity(host::Handle hAspiLibrary, std::uint8_t adapter, std::uint8_t target, host::Handle hDisk,
                           std::uint32_t lun) {
    CommandBlock cb{};
    cb.bytes[0] = kOpReadCapacity;
    std::uint8_t answer[8] = {};
    const Route route{hDisk, hAspiLibrary, AspiAddress{adapter, target, static_cast<std::uint8_t>(lun)}};
    const TransferTerms terms{
        .data_in = true, .timeout_seconds = kCapacityTimeout, .buffered = true, .aspi_cdb_length = 10};
    const bool ok = ActiveTransport().Send(route, cb, answer, sizeof answer, terms);
    return ok ? BigEndian32(answer) : 0;
}

}  // namespace wqx::access
