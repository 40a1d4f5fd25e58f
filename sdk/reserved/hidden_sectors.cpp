#include "reserved/hidden_sectors.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "access/command_block.h"
#include "access/transport.h"
#include "common/ceil_div.h"
#include "reserved/reserved_capacity.h"
#include "wqx/reserved.h"

namespace wqx::reserved {

namespace {

constexpr std::uint64_t kLastLba = std::numeric_limits<std::uint32_t>::max();

// Sends one piece; a piece whose start the 32-bit address field cannot hold is never
// sent, since a wrapped address would land at the start of the area.
bool SendPiece(const DiskInfo& dinfo, std::uint8_t op, const SectorPiece& piece, void* data) {
    // Checked per piece, so a transfer that runs off the end still sends its earlier pieces: 256
    // sectors from 0xFFFFFF80 send piece 0, while piece 1 would start at 0x100000000 and is
    // refused.
    if (piece.lba > kLastLba) return false;
    const CommandBlock cb = ReservedCommand(op, static_cast<std::uint32_t>(piece.lba), piece.count);
    const int mode = op == access::kOpReservedRead ? access::kModeDataIn : access::kModeDataOut;
    return access::SCSICommandProcess(&dinfo, mode, cb, data, std::uint32_t{piece.count} * access::kSectorSize) != 0;
}

std::uint8_t* At(void* buffer, const SectorPiece& piece) { return static_cast<std::uint8_t*>(buffer) + piece.offset; }

}  // namespace

std::uint32_t PieceCount(std::uint32_t count) { return common::CeilDiv(count, kPieceSectors); }

SectorPiece PieceAt(std::uint32_t lba, std::uint32_t count, std::uint32_t k) {
    // k must be below PieceCount(count), or `left` wraps. For 300 sectors and k = 2, done is 256,
    // 44 sectors are left and the buffer offset is 131,072 bytes.
    const std::uint32_t done = k * kPieceSectors;
    const std::uint32_t left = count - done;
    SectorPiece piece;
    piece.lba = std::uint64_t{lba} + done;
    piece.count = static_cast<std::uint16_t>(left < kPieceSectors ? left : kPieceSectors);
    piece.offset = std::size_t{done} * access::kSectorSize;
    return piece;
}

CommandBlock ReservedCommand(std::uint8_t op, std::uint32_t lba, std::uint16_t count) {
    CommandBlock cb{};
    cb.bytes[0] = op;
    access::SetAddress(cb, lba);
    access::SetTransferLength(cb, count);
    return cb;
}

int ReadHiddenSectors(const DiskInfo& dinfo, std::uint32_t lba, void* buffer, std::uint32_t count) {
    // A zero count passes even with a null buffer and returns 1 without sending a command.
    if (count != 0 && buffer == nullptr) return 0;
    const std::uint32_t pieces = PieceCount(count);
    for (std::uint32_t k = 0; k < pieces; ++k) {
        const SectorPiece piece = PieceAt(lba, count, k);
        bool ok = false;
        // Each attempt refills the same part of the buffer. Writes get a single attempt per piece.
        for (int attempt = 0; attempt < kReadAttempts && !ok; ++attempt)
            ok = SendPiece(dinfo, access::kOpReservedRead, piece, At(buffer, piece));
        if (!ok) return 0;
    }
    return 1;
}

int WriteHiddenSectors(const DiskInfo& dinfo, std::uint32_t lba, const void* buffer, std::uint32_t count) {
    if (count != 0 && buffer == nullptr) return 0;
    // Data-out: the buffer is only read.
    void* data = const_cast<void*>(buffer);
    const std::uint32_t pieces = PieceCount(count);
    for (std::uint32_t k = 0; k < pieces; ++k) {
        const SectorPiece piece = PieceAt(lba, count, k);
        if (!SendPiece(dinfo, access::kOpReservedWrite, piece, At(data, piece))) return 0;
    }
    return 1;
}

bool WriteZeroSectors(const DiskInfo& dinfo, std::uint32_t lba, std::uint32_t count,
                      std::span<const std::uint8_t> head) {
    std::vector<std::uint8_t> buffer(std::size_t{kPieceSectors} * access::kSectorSize, 0);
    std::copy(head.begin(), head.end(), buffer.begin());
    for (std::uint32_t k = 0; k < PieceCount(count); ++k) {
        const SectorPiece p = PieceAt(lba, count, k);
        if (WriteHiddenSectors(dinfo, static_cast<std::uint32_t>(p.lba), buffer.data(), p.count) == 0) return false;
        if (k == 0) std::fill(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(head.size()), 0);
    }
    return true;
}

}  // namespace wqx::reserved

extern "C" {

// A caller's count is checked against the area before its buffer is touched.
int ReadHiddenSectors(DiskInfo* record, uint32_t lba, void* buffer, uint32_t count) {
    if (record == nullptr || !wqx::reserved::InsideReservedArea(*record, lba, count)) return 0;
    return wqx::reserved::ReadHiddenSectors(*record, lba, buffer, count);
}

int WriteHiddenSectors(DiskInfo* record, uint32_t lba, const void* buffer, uint32_t count) {
    if (record == nullptr || !wqx::reserved::InsideReservedArea(*record, lba, count)) return 0;
    return wqx::reserved::WriteHiddenSectors(*record, lba, buffer, count);
}

}  // extern "C"
