// The password check with a retry limit, and the wipe it runs when the attempts are
// used up.
//
// The counter is byte 495 of the WPRO block: the attempts left, 0 when no limit is
// active. A correct password refills it with the caller's limit, a wrong one takes one
// away; a wrong password that leaves it at 1 (or finds it there) wipes the security
// partition. Every family keeps the counter in its own block, read and written with the
// family's block commands.
#pragma once

#include <cstdint>
#include <string_view>

#include "security/wpro_block.h"
#include "security/wpro_session.h"

namespace wqx::security {

// The counter value that makes the next wrong password wipe.
inline constexpr std::uint8_t kRetryLastAttempt = 1;

int VerifyWithRetry(std::uint8_t limit, std::string_view password, char letter);

// Destroys the security partition's data: the reserved area's table is started afresh
// (the hidden file system's hex area kept), the security disk opened with the stored
// password and formatted, the password cleared and the counter set to 0. `open_before`:
// the security disk was open when the check began (it is closed again otherwise).
// The commands' results are not looked at: a failed step leaves the rest to a later
// check, which finds the counter still at 1.
void WipeSecurityPartition(WproSession& session, WproFamily family, bool open_before);

// Formats what the unit of `letter` presents from sector 0: the run the records give
// for the public area, never more than the unit holds. 1 when the formatter succeeded.
int FormatPublicAreaOf(char letter);

}  // namespace wqx::security
