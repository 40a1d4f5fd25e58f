#include "partition/volume_utilities.h"

#include <array>
#include <vector>

#include "access/command_block.h"
#include "access/disk_frame.h"
#include "access/family_table.h"
#include "access/transport.h"
#include "host/host.h"
#include "partition/device_sectors.h"
#include "partition/fat_layout.h"
#include "partition/format_run.h"
#include "security/login_protocol.h"
#include "security/wpro_session.h"
#include "wqx/partition.h"

namespace wqx::partition {

namespace {

constexpr int kWholeUnitLock = 1;
constexpr std::uint32_t kLabelSettleMs = 300;
// The controller switches its view after a login; the shell needs time to take in a
// changed drive before the next switch.
constexpr std::uint32_t kLoginSwitchMs = 1000;
constexpr std::uint32_t kShellSettleMs = 2000;
constexpr std::uint32_t kFinalSettleMs = 3000;
constexpr std::uint32_t kShellUpdateDirectory = 0x1000;

// The unit's last LBA; 0 (no unit to work on) when the query fails.
std::uint32_t LastLba(const DiskInfo& dinfo) {
    return access::ReadCapacity(dinfo.hAspiLibrary, dinfo.AdapterId, dinfo.TargetId, dinfo.hDisk, dinfo.Lun);
}

bool WriteZeroPiece(const DiskInfo& dinfo, std::uint32_t lba, std::uint32_t count, std::vector<std::uint8_t>& zeros) {
    CommandBlock cb{};
    cb.bytes[0] = access::kOpWrite10;
    access::SetAddress(cb, lba);
    // The length field of WRITE(10) has 16 bits; EraseUnit asks for at most kDevicePieceSectors,
    // so the cast loses nothing.
    access::SetTransferLength(cb, static_cast<std::uint16_t>(count));
    return access::SCSICommandProcess(&dinfo, access::kModeDataOut, cb, zeros.data(), count * kSectorSize) != 0;
}

void Settle(std::uint32_t ms) { host::current().clock().sleep_ms(ms); }

// A CD-ROM unit's blocks hold an image: the utilities refuse it before writing.
bool IsCdromUnit(char letter) { return host::current().system().drive_type(letter) == host::DriveType::CdRom; }

}  // namespace

bool ZeroUnitSectors(const DiskInfo& dinfo, std::uint64_t total, const EraseProgress& progress) {
    std::vector<std::uint8_t> zeros(std::size_t{kDevicePieceSectors} * kSectorSize);
    for (std::uint64_t p = 0; p < total; p += kDevicePieceSectors) {
        const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(kDevicePieceSectors, total - p));
        if (!WriteZeroPiece(dinfo, static_cast<std::uint32_t>(p), n, zeros)) return false;
        host::current().messages().pump();
        if (progress) progress(p + n, total);
    }
    return true;
}

int EraseUnit(char letter, const EraseProgress& progress) {
    access::DiskFrame frame(letter, kWholeUnitLock);
    if (!frame.opened() || IsCdromUnit(letter)) return 0;
    const DiskInfo& dinfo = frame.record();
    const std::uint32_t last = LastLba(dinfo);
    if (last == 0) return 0;
    return ZeroUnitSectors(dinfo, std::uint64_t{last} + 1, progress) ? 1 : 0;
}

int FormatVolumeWithLabel(char letter, std::string_view label) {
    // Refused before the unit is touched.
    FatLayout labelled;
    // `labelled` is a scratch layout: only the verdict counts here, and FormatUnit gets the text
    // again.
    if (!ApplyVolumeLabel(labelled, label)) return 0;
    Settle(kLabelSettleMs);
    return FormatUnit(letter, label);
}

void NotifyRootChanged(char letter) {
    const char root[] = {letter, ':', '\\', '\0'};
    host::current().shell().change_notify(kShellUpdateDirectory, root);
}

int FormatPublicAndSecurity(char letter) {
    security::WproSession session(letter);
    if (!session.read() || IsCdromUnit(letter)) return 0;
    const access::ControllerFamily& family = access::CurrentFamily();
    const bool password = security::HasPassword(session.block());
    if (password) security::CloseSecurityDisk(session.record(), family);
    session.frame().unlock();
    FormatVolume(letter);
    if (password) {
        session.frame().relock();
        security::SendStoredLogin(session.record(), family, session.block());
        session.frame().unlock();
        Settle(kLoginSwitchMs);
        FormatVolume(letter);
        NotifyRootChanged(letter);
        Settle(kShellSettleMs);
        session.frame().relock();
        security::CloseSecurityDisk(session.record(), family);
        session.frame().unlock();
    }
    NotifyRootChanged(letter);
    Settle(kFinalSettleMs);
    return 1;
}

}  // namespace wqx::partition

extern "C" {

int EraseUnit(char letter) { return wqx::partition::EraseUnit(letter); }

int EraseUnitWithProgress(char letter, WQX_ERASE_PROGRESS progress, void* context) {
    // A lambda around a null pointer would still count as a given callback and be called, so null
    // takes the form without progress.
    if (progress == nullptr) return wqx::partition::EraseUnit(letter);
    return wqx::partition::EraseUnit(
        letter, [progress, context](std::uint64_t done, std::uint64_t total) { progress(context, done, total); });
}

int FormatVolumeWithLabel(char letter, const char* label) {
    return wqx::partition::FormatVolumeWithLabel(letter, label != nullptr ? label : "");
}

int FormatPublicAndSecurity(char letter) { return wqx::partition::FormatPublicAndSecurity(letter); }

}  // extern "C"
