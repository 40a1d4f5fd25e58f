// The password check with a retry limit, and the wipe it runs when the attempts are
// used up.
//
// The counter is byte 495 of the WPRO block: the attempts left, 0 when no limit is
// active. A correct password refills it with the caller's limit, a wrong one takes one
// away; a wrong password that leaves it at 1 (or finds it there) wipes the security
// partition. A wipe that fails leaves the counter at 1, so the next check wipes again. Every family keeps the counter in its own block, read and written with the
// family's block commands.
#pragma once

#include <cstdint>
#include <string_view>

#include "access/family_table.h"
#include "partition/volume_utilities.h"
#include "security/wpro_block.h"
#include "security/wpro_session.h"

namespace wqx::security {

// The counter value that makes the next wrong password wipe.
inline constexpr std::uint8_t kRetryLastAttempt = 1;

// Told while the wipe overwrites the security partition: sectors written so far and
// the partition's sectors.
using WipeProgress = partition::EraseProgress;

int VerifyWithRetry(std::uint8_t limit, std::string_view password, char letter, const WipeProgress& progress = {});

// Destroys the protected data: the file data of the reserved area's store zeroed and
// its table started afresh (the hidden file system's hex area kept), the security disk
// opened with the stored password, and once the device's disk unit shows a view of the
// security partition's size, every sector of it overwritten and a fresh volume
// formatted there; then the security disk is closed, the password cleared and the
// counter set to 0. `open_before`: the security disk was open when the check began (it
// is closed again otherwise). Each step is checked: false at the first that fails, with
// the security disk closed again and the block (password, counter) as it was.
bool WipeSecurityPartition(WproSession& session, const access::ControllerFamily& family, bool open_before,
                           const WipeProgress& progress);

// Formats what the unit of `letter` presents from sector 0: the run the records give
// for the public area, never more than the unit holds. 1 when the formatter succeeded.
int FormatPublicAreaOf(char letter);

}  // namespace wqx::security
