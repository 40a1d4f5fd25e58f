// Building the 16-byte command blocks the controller understands.
#pragma once

#include <cstdint>

#include "wqx/types.h"
#include "common/byte_order.h"

namespace wqx::access {

inline constexpr std::uint8_t kOpVendorRead = 0xF0;
inline constexpr std::uint8_t kOpVendorWrite = 0xF1;
inline constexpr std::uint8_t kOpReservedRead = 0xD3;
inline constexpr std::uint8_t kOpReservedWrite = 0xD4;
inline constexpr std::uint8_t kOpMiscellaneous = 0xDB;
inline constexpr std::uint8_t kOpInquiry = 0x12;
inline constexpr std::uint8_t kOpReadCapacity = 0x25;
inline constexpr std::uint8_t kOpRead10 = 0x28;
inline constexpr std::uint8_t kOpWrite10 = 0x2A;

inline constexpr std::uint32_t kSectorSize = WQX_SECTOR_SIZE;

// A vendor command: operation code, sub-code and the sector count the 0xF0 / 0xF1
// commands carry in byte 11.
constexpr CommandBlock VendorCommand(std::uint8_t op, std::uint8_t sub, std::uint8_t sectors) {
    CommandBlock cb{};
    cb.bytes[0] = op;
    cb.bytes[1] = sub;
    cb.bytes[11] = sectors;
    return cb;
}

// Bytes of the data phase of a vendor command (its byte 11 in sectors).
constexpr std::uint32_t VendorLength(const CommandBlock& cb) { return std::uint32_t{cb.bytes[11]} * kSectorSize; }

// A logical block address in bytes 2-5 and a sector count in bytes 7-8, both big-endian.
constexpr void SetAddress(CommandBlock& cb, std::uint32_t lba) { common::StoreBe32(cb.bytes + 2, lba); }

constexpr void SetTransferLength(CommandBlock& cb, std::uint16_t sectors) { common::StoreBe16(cb.bytes + 7, sectors); }

constexpr std::uint32_t BigEndian32(const std::uint8_t* p) { return common::LoadBe32(p); }

}  // namespace wqx::access
