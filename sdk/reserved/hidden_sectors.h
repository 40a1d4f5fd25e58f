// The reserved-sector transfers every user of the reserved area builds on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "wqx/types.h"

namespace wqx::reserved {

inline constexpr std::uint32_t kPieceSectors = 128;  // one 0xD3 / 0xD4 command: 64 KiB
inline constexpr int kReadAttempts = 4;              // the first and three retries

// One command of a transfer: where it starts in the reserved area and in the buffer.
struct SectorPiece {
    std::uint64_t lba = 0;  // may pass 32 bits for a transfer that runs off the address space
    std::uint16_t count = 0;
    std::size_t offset = 0;  // bytes into the caller's buffer
};

std::uint32_t PieceCount(std::uint32_t count);
// Piece k of a transfer of `count` sectors from `lba`: 128 sectors each, the last one
// the remainder.
SectorPiece PieceAt(std::uint32_t lba, std::uint32_t count, std::uint32_t k);

// The 0xD3 / 0xD4 command block of one piece.
CommandBlock ReservedCommand(std::uint8_t op, std::uint32_t lba, std::uint16_t count);

// On a record the caller opened and locked; see wqx/reserved.h.
int ReadHiddenSectors(const DiskInfo& dinfo, std::uint32_t lba, void* buffer, std::uint32_t count);
int WriteHiddenSectors(const DiskInfo& dinfo, std::uint32_t lba, const void* buffer, std::uint32_t count);

// `count` zero sectors from `lba`, one 64 KiB piece at a time, with `head` at the start of
// the first one; false at the first piece the device refuses.
bool WriteZeroSectors(const DiskInfo& dinfo, std::uint32_t lba, std::uint32_t count,
                      std::span<const std::uint8_t> head = {});

}  // namespace wqx::reserved
