#include "identity/direct_sectors.h"

#include <algorithm>

#include "access/access_state.h"
#include "access/command_block.h"
#include "access/device_refusal.h"
#include "access/diagnostics.h"
#include "access/transport.h"
#include "host/host.h"
#include "identity/open_record.h"
#include "wqx/identity.h"

namespace wqx::identity {

namespace {

constexpr std::uint32_t kPieceBytes = kDirectPieceSectors * access::kSectorSize;

// Expects `bytes` to be already checked: the sector count is cut to 16 bits here, so 65,536
// sectors would become 0 in the block while request.length kept the full size. The LUN travels in
// the request, not in the command block.
host::PassThrough DirectRequest(std::uint32_t first_sector, void* buffer, std::uint32_t bytes, std::uint8_t opcode,
                                std::uint8_t lun, bool data_in) {
    CommandBlock cb{};
    cb.bytes[0] = opcode;
    access::SetAddress(cb, first_sector);
    access::SetTransferLength(cb, static_cast<std::uint16_t>(bytes / access::kSectorSize));
    host::PassThrough request;
    std::copy(std::begin(cb.bytes), std::end(cb.bytes), std::begin(request.cdb));
    request.cdb_length = sizeof cb.bytes;
    request.direction = data_in ? host::DataDirection::In : host::DataDirection::Out;
    request.buffer = buffer;
    request.length = bytes;
    request.timeout_seconds = kDirectTimeout;
    request.path_id = 0;
    request.target_id = 1;
    request.lun = lun;
    return request;
}

// The pieces of a run, in order; `send` answers whether piece (sector, offset, bytes)
// succeeded and stops the run when it returns false with `stop_at_failure`.
template <typename Send>
bool ForEachPiece(std::uint32_t first_sector, std::uint32_t bytes, bool stop_at_failure, Send&& send) {
    // An empty run counts as a failure here, whereas DirectTransfer() lets 0 bytes through.
    if (bytes == 0 || bytes % access::kSectorSize != 0) return false;
    bool all = true;
    for (std::uint32_t done = 0, i = 0; done < bytes; done += kPieceBytes, ++i) {
        // A run of 76,800 bytes (150 sectors) at sector 1,000 becomes 65,536 bytes at sector
        // 1,000, offset 0, and then 11,264 bytes (22 sectors) at sector 1,128, offset 65,536.
        const bool ok = send(first_sector + i * kDirectPieceSectors, done, std::min(kPieceBytes, bytes - done));
        // One failed piece keeps the result false even if later pieces succeed.
        all = all && ok;
        if (!ok && stop_at_failure) break;
    }
    return all;
}

}  // namespace

bool DirectTransfer(const DiskInfo& dinfo, std::uint32_t first_sector, void* buffer, std::uint32_t bytes,
                    std::uint8_t opcode, std::uint8_t lun, bool data_in) {
    if (!access::ActiveTransport().CarriesDirectRequests() || !access::is_valid(dinfo.hDisk)) return false;
    if (bytes % access::kSectorSize != 0 || bytes / access::kSectorSize > kDirectMaxSectors) return false;
    if (bytes != 0 && buffer == nullptr) return false;
    if (!data_in)
        access::DebugF("11. hdisk = %d SectorNumber = %ld\n", static_cast<int>(dinfo.hDisk),
                       static_cast<long>(first_sector));
    host::PassThrough request = DirectRequest(first_sector, buffer, bytes, opcode, lun, data_in);
    const bool ok = host::current().volumes().send_direct(dinfo.hDisk, request);
    if (!ok) access::NoteRefusal(request);
    if (!data_in) access::DebugF("11. success = %d \n", ok ? 1 : 0);
    return ok;
}

bool DirectWriteRun(const DiskInfo& dinfo, std::uint32_t first_sector, const void* buffer, std::uint32_t bytes,
                    std::uint8_t opcode, std::uint8_t lun) {
    // Data-out: the buffer is only read.
    auto* data = static_cast<std::uint8_t*>(const_cast<void*>(buffer));
    // Stopping at the first failure leaves the sectors after the failed piece unwritten, while the
    // pieces before it are already on the unit.
    return ForEachPiece(first_sector, bytes, true, [&](std::uint32_t sector, std::uint32_t offset, std::uint32_t n) {
        return DirectTransfer(dinfo, sector, data + offset, n, opcode, lun, false);
    });
}

bool DirectReadRun(const DiskInfo& dinfo, std::uint32_t first_sector, void* buffer, std::uint32_t bytes,
                   std::uint8_t opcode, std::uint8_t lun) {
    auto* data = static_cast<std::uint8_t*>(buffer);
    // Reading goes on after a failure, so the buffer still receives the later pieces that can be
    // read. A false result does not tell which part is missing.
    return ForEachPiece(first_sector, bytes, false, [&](std::uint32_t sector, std::uint32_t offset, std::uint32_t n) {
        return DirectTransfer(dinfo, sector, data + offset, n, opcode, lun, true);
    });
}

}  // namespace wqx::identity

extern "C" {

int PassThroughWrite(DiskInfo* record, uint32_t first_sector, const void* buffer, uint32_t bytes, uint8_t opcode,
                     uint8_t lun) {
    if (!wqx::identity::IsOpenRecord(record)) return 0;
    // The cast is needed because one request type serves both directions; data_in is false, so the
    // buffer is the source of the transfer.
    return wqx::identity::DirectTransfer(*record, first_sector, const_cast<void*>(buffer), bytes, opcode, lun, false)
               ? 1
               : 0;
}

int PassThroughRead(DiskInfo* record, uint32_t first_sector, void* buffer, uint32_t bytes, uint8_t opcode,
                    uint8_t lun) {
    if (!wqx::identity::IsOpenRecord(record)) return 0;
    return wqx::identity::DirectTransfer(*record, first_sector, buffer, bytes, opcode, lun, true) ? 1 : 0;
}

int PassThroughWriteRun(DiskInfo* record, uint32_t first_sector, const void* buffer, uint32_t bytes, uint8_t opcode,
                        uint8_t lun) {
    if (!wqx::identity::IsOpenRecord(record)) return 0;
    return wqx::identity::DirectWriteRun(*record, first_sector, buffer, bytes, opcode, lun) ? 1 : 0;
}

int PassThroughReadRun(DiskInfo* record, uint32_t first_sector, void* buffer, uint32_t bytes, uint8_t opcode,
                       uint8_t lun) {
    if (!wqx::identity::IsOpenRecord(record)) return 0;
    return wqx::identity::DirectReadRun(*record, first_sector, buffer, bytes, opcode, lun) ? 1 : 0;
}

}  // extern "C"
