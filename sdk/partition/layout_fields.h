// Where the CID and WPRO blocks keep the partition layout, and the values the mode
// change writes there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/byte_order.h"

namespace wqx::partition {

namespace cid {
// Newer controllers: the LUN configuration, one byte per LUN from byte 2 on.
inline constexpr std::size_t kLunConfig = 377;  // byte 0: 1 when a second LUN exists
inline constexpr std::size_t kLunConfigSize = 7;
inline constexpr std::size_t kLunFlags = 378;  // byte 1; 0x40 when a reserved area exists
inline constexpr std::size_t kLunZero = 379;   // byte 2; 0x14 both set: LUN 0 is a CD-ROM unit
inline constexpr std::uint8_t kCdromBits = 0x14;
inline constexpr std::uint8_t kReservedAreaFlag = 0x40;
inline constexpr std::uint8_t kUnusedLunByte = 0x30;  // ASCII "0"
// Older controllers: 2 when the second LUN holds public + security.
inline constexpr std::size_t kOlderSecondLun = 397;
// Older: reserved size in 1,024-sector units; newer: low 16 bits of the reserved sectors.
inline constexpr std::size_t kReservedField = 398;
// Older controllers: 1 when a CD-ROM unit exists.
inline constexpr std::size_t kOlderCdrom = 402;
// Newer controllers: the WPRO block is the CID's second sector.
inline constexpr std::size_t kWproSector = 512;
}  // namespace cid

namespace wpro_sizes {
// Newer controllers: reserved sectors; older: byte 480 is 2 with two LUNs.
inline constexpr std::size_t kReserved = 480;
inline constexpr std::size_t kOlderLuns = 480;
// Older: low 16 bits of a size in 1,024-sector units (high 16 bits at 488).
inline constexpr std::size_t kOlderUnitsLow = 482;
inline constexpr std::size_t kOlderUnitsHigh = 488;
inline constexpr std::size_t kSizeA = 484;         // newer: security (mode 1) or public
inline constexpr std::size_t kSizeB = 488;         // newer: security (modes 3, 4)
inline constexpr std::size_t kOlderZMarker = 499;  // 'Z' when the public size at 500 is valid
inline constexpr std::uint8_t kZ = 0x5A;
inline constexpr std::size_t kOlderPublic = 500;
}  // namespace wpro_sizes

// The flat layout every change works in: one public LUN, no CD-ROM unit.
inline constexpr std::uint8_t kFlatLun0 = 0x00, kFlatLun1 = 0x35, kFlatLun2 = 0x50;
// Newer controllers: one LUN holding public + security.
inline constexpr std::uint8_t kSecurityLun0 = 0x00, kSecurityLun1 = 0x3D, kSecurityLun2 = 0x30;

// The first three bytes of a newer controller's LUN configuration.
inline void SetLunConfig(std::uint8_t* cid_image, std::uint8_t b0, std::uint8_t b1, std::uint8_t b2) {
    cid_image[cid::kLunConfig] = b0;
    cid_image[cid::kLunConfig + 1] = b1;
    cid_image[cid::kLunConfig + 2] = b2;
}

// Partition sizes are kept in units of 1,024 sectors (512 KiB) where they are rounded.
inline constexpr std::uint32_t kSizeUnit = 1024;
constexpr std::uint32_t RoundDown(std::uint32_t sectors) { return sectors / kSizeUnit * kSizeUnit; }

inline std::uint32_t Be32(const std::uint8_t* p) { return common::LoadBe32(p); }
inline std::uint32_t Be16(const std::uint8_t* p) { return common::LoadBe16(p); }
inline std::uint32_t Le32(const std::uint8_t* p) { return common::LoadLe32(p); }
inline void PutBe32(std::uint8_t* p, std::uint32_t v) { common::StoreBe32(p, v); }

}  // namespace wqx::partition
