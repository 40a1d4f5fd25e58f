// The wipe at the end of the retry limit.
#include <algorithm>

#include "security/login_protocol.h"
#include "security/retry_limit.h"
#include "security/wipe_reserved.h"

namespace wqx::security {

namespace {

// Bytes from the password flag on that the wipe clears: the flag, the length and the
// password field, or as far as the stored length reaches.
constexpr std::size_t kClearedMinimum = 16;

void ClearPassword(WproBlock block) {
    const std::size_t n = std::max<std::size_t>(block[wpro::kPasswordLength], kClearedMinimum);
    std::fill_n(block.begin() + wpro::kPasswordFlag, n, 0);
}

}  // namespace

void WipeSecurityPartition(WproSession& session, WproFamily family, bool open_before) {
    DiskInfo& dinfo = session.record();
    const char letter = dinfo.DriveLetter;
    ResetReservedTable(dinfo);
    // The block as read carries the stored password: the unit shows the security
    // partition now, and that is what gets formatted.
    SendStoredLogin(dinfo, family, session.block());
    session.frame().unlock();
    FormatPublicAreaOf(letter);
    session.frame().relock();
    CloseSecurityDisk(dinfo, family);

    ClearPassword(session.block());
    session.block()[wpro::kRetryCounter] = 0;
    session.write();
    if (!open_before) CloseSecurityDisk(dinfo, family);
}

}  // namespace wqx::security
