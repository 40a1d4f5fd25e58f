// Read access to the configuration fields of the stored blocks, wherever the model
// keeps them. Bytes beyond a stored block read as 0, so a short or missing block
// never reads out of bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "sim/controller/firmware.h"
#include "sim/controller/profile.h"

namespace wqx::sim {

// Offsets of the WPRO block (a 512-byte block in every model's own place).
namespace wpro {
inline constexpr std::size_t kPasswordFlag = 64;
inline constexpr std::size_t kPasswordLength = 65;
inline constexpr std::size_t kPassword = 66;
inline constexpr std::size_t kPasswordField = 14;
inline constexpr std::size_t kLunMarker = 480;     // older: 2 with two LUNs
inline constexpr std::size_t kReservedSize = 480;  // newer: reserved sectors
inline constexpr std::size_t kSizeA = 484;         // newer: first size
inline constexpr std::size_t kSizeB = 488;         // newer: second size
inline constexpr std::size_t kIndependent = 484;   // older: independent unit, 1,024-sector units
inline constexpr std::size_t kZMarker = 499;       // older: 'Z' when the public size is valid
inline constexpr std::size_t kPublicSize = 500;    // older: public sectors

// Byte 504 by model: the older ones keep their read-only bits there (bit n: unit n);
// the 4190qt keeps bytes 504 to 510 as the mirror of the LUN configuration.
inline constexpr std::size_t kOlderReadOnlyBits = 504;
inline constexpr std::size_t kLunConfigMirror = 504;
}  // namespace wpro

// Offsets of the CID block.
namespace cid {
inline constexpr std::size_t kLunConfig = 377;  // seven bytes on newer models
inline constexpr std::size_t kLunConfigBytes = 7;
inline constexpr std::size_t kReservedUnits = 398;  // older: 1,024-sector units, big-endian
inline constexpr std::size_t kCdRomFlag = 402;      // older: a CD-ROM unit is configured
inline constexpr std::size_t kVendorString = 22;
inline constexpr std::size_t kProductString = 84;
inline constexpr std::size_t kSerialString = 146;
inline constexpr std::size_t kStringBytes = 62;
}  // namespace cid

class ConfigView {
public:
    ConfigView(const Profile& profile, const NvState& nv);

    std::uint8_t cid(std::size_t i) const { return at(cid_, i); }
    std::uint8_t wpro(std::size_t i) const { return at(wpro_, i); }
    // LUN configuration byte i (0 to 6).
    std::uint8_t lun(std::size_t i) const;

    std::uint16_t cid_be16(std::size_t i) const;
    std::uint16_t wpro_be16(std::size_t i) const;
    std::uint32_t wpro_be32(std::size_t i) const;

private:
    static std::uint8_t at(std::span<const std::uint8_t> s, std::size_t i) { return i < s.size() ? s[i] : 0; }
    const Profile& profile_;
    std::span<const std::uint8_t> cid_;
    std::span<const std::uint8_t> wpro_;
};

}  // namespace wqx::sim
