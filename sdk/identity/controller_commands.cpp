// The single-command reserved-area transfers and the three miscellaneous (0xDB)
// controller commands, sent straight to the transport with the record's handles.
#include <array>

#include "access/command_block.h"
#include "access/transport.h"
#include "identity/open_record.h"
#include "wqx/identity.h"

namespace wqx::identity {

namespace {

// One command carries at most 128 sectors; its data phase is exactly the sectors its
// block names.
constexpr std::uint32_t kMaxCommandSectors = 128;

// Accepts 0 bytes as well as whole sectors up to the limit: 65,536 bytes are 128 sectors and pass,
// 66,048 are 129 and fail, and 700 leave a remainder and fail. The bound also keeps the narrowing
// casts of the sector count below lossless.
bool WholeSectors(std::uint32_t bytes) {
    return bytes % access::kSectorSize == 0 && bytes / access::kSectorSize <= kMaxCommandSectors;
}

// Callers check `bytes` with WholeSectors() first; otherwise the division would drop a partial
// sector and the block would name less than the data phase moves.
CommandBlock ReservedDirect(std::uint8_t op, std::uint32_t first_sector, std::uint32_t bytes) {
    CommandBlock cb{};
    cb.bytes[0] = op;
    access::SetAddress(cb, first_sector);
    access::SetTransferLength(cb, static_cast<std::uint16_t>(bytes / access::kSectorSize));
    return cb;
}

CommandBlock Miscellaneous(std::uint8_t sub, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4) {
    CommandBlock cb{};
    cb.bytes[0] = access::kOpMiscellaneous;
    cb.bytes[1] = sub;
    cb.bytes[2] = b2;
    cb.bytes[3] = b3;
    cb.bytes[4] = b4;
    return cb;
}

// Returns 0 without sending anything when there is a data phase but no buffer for it.
int Read(const DiskInfo& dinfo, const CommandBlock& cb, void* buffer, std::uint32_t bytes) {
    if (bytes != 0 && buffer == nullptr) return 0;
    return access::SCSICommandRead(dinfo.hDisk, dinfo.hAspiLibrary, cb, buffer, bytes);
}

// The guard lets a null buffer through when there are 0 bytes, which SetControllerPair() relies on
// for its command without a data phase.
int Write(const DiskInfo& dinfo, const CommandBlock& cb, const void* buffer, std::uint32_t bytes) {
    if (bytes != 0 && buffer == nullptr) return 0;
    return access::SCSICommandWrite(dinfo.hDisk, dinfo.hAspiLibrary, cb, buffer, bytes);
}

}  // namespace

}  // namespace wqx::identity

extern "C" {

int ReadReservedDirect(DiskInfo* record, void* buffer, uint32_t bytes, uint32_t first_sector) {
    using namespace wqx::identity;
    if (!IsOpenRecord(record) || !WholeSectors(bytes)) return 0;
    return Read(*record, ReservedDirect(wqx::access::kOpReservedRead, first_sector, bytes), buffer, bytes);
}

int WriteReservedDirect(DiskInfo* record, const void* buffer, uint32_t bytes, uint32_t first_sector) {
    using namespace wqx::identity;
    if (!IsOpenRecord(record) || !WholeSectors(bytes)) return 0;
    return Write(*record, ReservedDirect(wqx::access::kOpReservedWrite, first_sector, bytes), buffer, bytes);
}

int ReadControllerByte(DiskInfo* record, uint8_t parameter, uint8_t* value) {
    using namespace wqx::identity;
    if (!IsOpenRecord(record)) return 0;
    // The command's data phase is a full sector although one byte is wanted. Starting from zeros
    // gives *value a defined content even if the transfer fills nothing, so callers need the
    // result to tell a real 0 from a failure.
    std::array<std::uint8_t, wqx::access::kSectorSize> answer{};
    const int result = Read(*record, Miscellaneous(0x01, 0x03, parameter, 0), answer.data(), wqx::access::kSectorSize);
    if (value != nullptr) *value = answer[0];
    return result;
}

int SetControllerPair(DiskInfo* record, uint8_t first, uint8_t second) {
    using namespace wqx::identity;
    if (!IsOpenRecord(record)) return 0;
    return Write(*record, Miscellaneous(0x02, 0x00, first, second), nullptr, 0);
}

int ReadControllerSectors(DiskInfo* record, void* buffer, uint32_t bytes) {
    using namespace wqx::identity;
    if (!IsOpenRecord(record) || !WholeSectors(bytes)) return 0;
    const std::uint32_t sectors = bytes / wqx::access::kSectorSize;
    // The sector count goes into the block high byte first: 1,024 bytes are 2 sectors and give
    // 0x00, 0x02. With at most 128 sectors the high byte stays 0.
    return Read(*record,
                Miscellaneous(0x03, static_cast<std::uint8_t>(sectors >> 8), static_cast<std::uint8_t>(sectors), 0),
                buffer, bytes);
}

}  // extern "C"
