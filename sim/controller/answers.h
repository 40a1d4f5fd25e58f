// The identification and state answers the controller generates from its profile and
// state: deterministic bytes, with the fields the host reads in their places.
#pragma once

#include <array>
#include <cstdint>

#include "sim/controller/firmware.h"
#include "sim/controller/profile.h"

namespace wqx::sim {

using Sector = std::array<std::uint8_t, 512>;

Sector par_sector(const Profile& p, const DeviceIdentity& id, const RamState& ram);
Sector flash_info_sector(const Profile& p, const DeviceIdentity& id);
Sector sfr_sector(const Profile& p);
// RAM page `page` (512 bytes per page).
Sector ram_page(const Profile& p, std::uint32_t page, const RamState& ram);
// A controller register that was never set.
std::uint8_t default_register(const Profile& p, std::uint8_t reg);

// RAM page holding the 4190qt security state, and its bit.
inline constexpr std::uint32_t kSecurityStatePage = 0xFC;
inline constexpr std::size_t kSecurityStateByte = 15;
inline constexpr std::uint8_t kSecurityStateBit = 0x40;

}  // namespace wqx::sim
