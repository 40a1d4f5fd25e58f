// The commands of the login protocol besides the block read and write.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "access/family_table.h"
#include "security/wpro_block.h"
#include "wqx/types.h"

namespace wqx::security {

// The time the controller takes to switch its units after a login or a close.
inline constexpr std::uint32_t kLoginSettleMs = 150;

// 0xF1 0x11 with `data` (whole sectors) as its data phase.
int SendLogin(DiskInfo& dinfo, std::span<std::uint8_t> data);

// The data of a login in the family's form, made in place from the working copy in
// `buffer` (the block in bytes 0-511 and, on family 16-18, in the second sector too):
// older controllers take the block itself, its first sector; newer ones the login
// record first; on family 16-18 the rest of that sector is zero and the buffer's second
// sector (the block as it was read) follows.
std::span<std::uint8_t> LoginData(WproBuffer& buffer, const access::ControllerFamily& family);

// Opens the security disk with the password that `block` (the block as read) carries.
int SendStoredLogin(DiskInfo& dinfo, const access::ControllerFamily& family,
                    std::span<const std::uint8_t, wpro::kBlockSize> block);

// Closes the security disk on any family: older controllers are sent a login with a
// sector of zeros, which matches no stored password.
int CloseSecurityDisk(DiskInfo& dinfo, const access::ControllerFamily& family);
// Closes the security disk of a newer controller: 0xF1 0xF0 on family 16-18, 0xF0 0x2B
// on family 9-15; neither has a data phase.
int SendCloseSecurity(DiskInfo& dinfo, const access::ControllerFamily& family);
// The device's answer to "is the security disk open": family 16-18 bit 6 of byte 15 of
// RAM page 0xFC; family 9-15 byte 0 of the 0xF0 0x40 answer, and only while
// `password_flag` (the block's byte 64) is set; older controllers PAR byte 510 as it
// stands. A failed query reads as closed.
int QueryLoginState(DiskInfo& dinfo, const access::ControllerFamily& family, std::uint8_t password_flag);

// A login with `password` after the working copy of a block with a password set was
// read into `buffer`: the family's attempt, the settle time, the block read again and
// the device's state, which is the result. 0 when the attempt's command fails.
int LoginWithBlock(DiskInfo& dinfo, WproBuffer& buffer, std::string_view password);

}  // namespace wqx::security
