// The wipe at the end of the retry limit.
#include <algorithm>
#include <optional>
#include <vector>

#include "access/disk_frame.h"
#include "access/drive_lists.h"
#include "access/transport.h"
#include "host/host.h"
#include "partition/fat_layout.h"
#include "partition/format_run.h"
#include "partition/layout_records.h"
#include "security/login_protocol.h"
#include "security/retry_limit.h"
#include "security/wipe_reserved.h"

namespace wqx::security {

using access::ControllerFamily;

namespace {

// Bytes from the password flag on that the wipe clears: the flag, the length and the
// password field, or as far as the stored length reaches.
constexpr std::size_t kClearedMinimum = 16;
constexpr int kWholeUnitLock = 1;

void ClearPassword(WproBlock block) {
    const std::size_t n = std::max<std::size_t>(block[wpro::kPasswordLength], kClearedMinimum);
    std::fill_n(block.begin() + wpro::kPasswordFlag, n, 0);
}

using access::DiskUnitView;

// The disk unit of the device that shows the security partition after the login: the
// one whose view now has the partition's size. When more than one has (an independent
// disk of that size beside it), the one whose view changed with the login; none when
// that does not single one out.
std::optional<char> SecurityUnit(const std::vector<DiskUnitView>& before, const std::vector<DiskUnitView>& after,
                                 std::uint32_t sectors) {
    std::vector<char> sized, changed;
    for (const DiskUnitView& u : after) {
        if (u.sectors != sectors) continue;
        sized.push_back(u.letter);
        const auto was = std::find_if(before.begin(), before.end(),
                                      [&](const DiskUnitView& b) { return b.letter == u.letter; });
        if (was != before.end() && was->sectors != sectors) changed.push_back(u.letter);
    }
    if (sized.size() == 1) return sized.front();
    if (changed.size() == 1) return changed.front();
    return std::nullopt;
}

// Every sector of the unit's view overwritten and a volume formatted over it, after the
// view was seen to be the security partition's size once more under this lock.
bool OverwriteSecurityView(char unit, std::uint32_t sectors, const WipeProgress& progress) {
    access::DiskFrame frame(unit, kWholeUnitLock);
    if (!frame.opened()) return false;
    const DiskInfo& dinfo = frame.record();
    const std::uint32_t last =
        access::ReadCapacity(dinfo.hAspiLibrary, dinfo.AdapterId, dinfo.TargetId, dinfo.hDisk, dinfo.Lun);
    if (last == 0 || std::uint64_t{last} + 1 != sectors) return false;
    if (!partition::ZeroUnitSectors(dinfo, sectors, progress)) return false;
    // A partition too small for a volume is left zeroed.
    if (!partition::ComputeFatLayout(0, sectors, partition::kSectorsPerTrack, "")) return true;
    return partition::MyFormat(frame.record(), 0, sectors, partition::kSectorsPerTrack, "") != 0;
}

// The security disk opened with the stored password, and the unit that then shows the
// security partition overwritten. The session's record is unlocked meanwhile.
bool DestroySecurityPartition(WproSession& session, const ControllerFamily& family, std::uint32_t sectors,
                              const WipeProgress& progress) {
    DiskInfo& dinfo = session.record();
    const char letter = dinfo.DriveLetter;
    session.frame().unlock();
    const std::vector<DiskUnitView> before = access::DeviceDiskUnits(letter);
    session.frame().relock();
    if (SendStoredLogin(dinfo, family, session.block()) == 0) return false;
    host::current().clock().sleep_ms(kLoginSettleMs);
    if (QueryLoginState(dinfo, family, session.block()[wpro::kPasswordFlag]) == 0) return false;
    session.frame().unlock();
    const std::optional<char> unit = SecurityUnit(before, access::DeviceDiskUnits(letter), sectors);
    const bool done = unit && OverwriteSecurityView(*unit, sectors, progress);
    session.frame().relock();
    return done;
}

// What the password protected, destroyed: the stores' data and the security partition.
bool DestroyProtectedData(WproSession& session, const ControllerFamily& family, const WipeProgress& progress) {
    partition::LayoutRecords records;
    const std::optional<partition::ModeReading> layout = partition::ReadLayout(session.record(), records);
    if (!layout || !WipeReservedStores(session.record())) return false;
    // Without a security partition no unit holds protected data.
    if (layout->security_size == 0) return true;
    return DestroySecurityPartition(session, family, layout->security_size, progress);
}

}  // namespace

bool WipeSecurityPartition(WproSession& session, const ControllerFamily& family, bool open_before,
                           const WipeProgress& progress) {
    DiskInfo& dinfo = session.record();
    const bool destroyed = DestroyProtectedData(session, family, progress);
    // Closed whatever happened: a wipe that failed never leaves the security data open,
    // so a close the device refused is sent once more.
    const bool closed = CloseSecurityDisk(dinfo, family) != 0 || CloseSecurityDisk(dinfo, family) != 0;
    if (!destroyed || !closed) return false;
    ClearPassword(session.block());
    session.block()[wpro::kRetryCounter] = 0;
    if (!session.write()) return false;
    if (!open_before) CloseSecurityDisk(dinfo, family);
    return true;
}

}  // namespace wqx::security
