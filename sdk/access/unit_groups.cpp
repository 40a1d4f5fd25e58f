// Grouping the units by device, and the lists built on it.
#include <algorithm>
#include <array>

#include "access/access_state.h"
#include "access/cid_text.h"
#include "access/config_blocks.h"
#include "access/discovery.h"
#include "access/drive_lists.h"
#include "access/letters.h"
#include "access/transport.h"
#include "access/unit_lock.h"
#include "access/volume_lock.h"
#include "wqx/access.h"

namespace wqx::access {

namespace {

// CID bytes of the configured layout: the newer controllers mark a CD-ROM unit 0 in
// its LUN descriptor, the older ones keep a flag.
constexpr std::size_t kLun0Descriptor = 379;
// Both bits, 0x10 and 0x04, must be set: 0x34 passes, 0x10 alone does not.
constexpr std::uint8_t kCdromDescriptorBits = 0x14;
constexpr std::size_t kOlderCdromFlag = 402;

// The two layouts keep the mark at different offsets, so a wrong `newer` tests an unrelated byte.
// `cid` must hold at least 403 bytes.
bool HasCdrom(std::span<const std::uint8_t> cid, bool newer) {
    if (newer) return (cid[kLun0Descriptor] & kCdromDescriptorBits) == kCdromDescriptorBits;
    return cid[kOlderCdromFlag] != 0;
}

// Groups keep the order in which their first unit was met, and so do the letters inside a group.
// The CD-ROM flag is that of the first unit; a later unit with the same serial adds only its
// letter.
void AddToGroups(std::vector<UnitGroup>& groups, char letter, const std::string& serial, bool has_cdrom) {
    auto group = std::find_if(groups.begin(), groups.end(), [&](const UnitGroup& g) { return g.serial == serial; });
    if (group == groups.end()) {
        groups.push_back(UnitGroup{std::string(1, letter), serial, has_cdrom});
    } else {
        group->unitLetters.push_back(letter);
    }
}

// The match is exact, which is why GetPartnerLetter upper-cases its letter first. The result
// points into `groups` and is valid only while that vector lives unchanged.
const UnitGroup* GroupOf(const std::vector<UnitGroup>& groups, char letter) {
    for (const UnitGroup& g : groups)
        if (g.unitLetters.find(letter) != std::string::npos) return &g;
    return nullptr;
}

// Writes the letters of the groups that `take` selects whose drive type `want_cdrom` asks for.
template <typename Take>
int ListLetters(char* out, bool want_cdrom, Take&& take) {
    int count = 0;
    host::System& system = host::current().system();
    for (const UnitGroup& g : GroupUnits()) {
        if (!take(g)) continue;
        for (char letter : g.unitLetters) {
            const bool cdrom = system.drive_type(letter) == host::DriveType::CdRom;
            // Letters past the table size are dropped and no terminator is written; only the
            // returned count tells how much of `out` is valid.
            if (cdrom == want_cdrom && count < WQX_DEVICE_TABLE_SIZE) out[count++] = letter;
        }
    }
    return count;
}

// In a group "EFG", E gives F, while F and G both give E; a letter alone in its group gives
// itself. The group must not be empty, which holds because AddToGroups creates each one with a
// letter.
char PartnerIn(const UnitGroup& g, char letter) {
    if (g.unitLetters.front() != letter) return g.unitLetters.front();
    return g.unitLetters.size() > 1 ? g.unitLetters[1] : letter;
}

}  // namespace

// The visit runs while the unit is still open and locked, and the CID span points at a buffer that
// ends with the iteration, so a visitor must copy what it keeps.
void ForEachReadableUnit(const UnitVisit& visit) {
    for (const DiskInfo& unit : EnumerateUnits()) {
        DiskInfo dinfo{};
        if (OpenEnumeratedUnit(unit, dinfo) == 0) continue;
        LockWQXDisk(dinfo, 0);
        std::array<std::uint8_t, kCidBufferSize> cid{};
        UnitIdentity identity;
        if (ReadUnitIdentity(dinfo, identity, cid)) {
            // From here on, locks on this letter share one hold with the device's other noted
            // letters. The hold taken above is still released correctly, because ReleaseUnit uses
            // the key recorded when it was taken.
            NoteUnitDevice(dinfo.DriveLetter, identity.serial);
            visit(dinfo, identity, cid);
        }
        UnLockWQXDisk(dinfo, 0);
        CloseWQXDisk(dinfo);
    }
}

std::vector<UnitGroup> GroupUnits() {
    std::vector<UnitGroup> groups;
    const std::string vendor = vendor_filter();
    const std::string product = product_filter();
    ForEachReadableUnit([&](const DiskInfo& dinfo, const UnitIdentity& identity, std::span<const std::uint8_t> cid) {
        // A rejected unit creates no group, so it does not use up an ordinal either.
        if (!FiltersAccept(identity, vendor, product)) return;
        const bool newer = DescriptorShift(dinfo) != 0;
        AddToGroups(groups, dinfo.DriveLetter, identity.serial, HasCdrom(cid, newer));
    });
    return groups;
}

std::vector<DiskUnitView> DeviceDiskUnits(char letter) {
    letter = UpperLetter(letter);
    struct Seen {
        DiskUnitView view;
        std::string serial;
        bool disk = false;
    };
    std::vector<Seen> units;
    host::System& system = host::current().system();
    ForEachReadableUnit([&](const DiskInfo& dinfo, const UnitIdentity& identity, std::span<const std::uint8_t>) {
        const std::uint32_t last =
            ReadCapacity(dinfo.hAspiLibrary, dinfo.AdapterId, dinfo.TargetId, dinfo.hDisk, dinfo.Lun);
        const bool disk = system.drive_type(dinfo.DriveLetter) != host::DriveType::CdRom;
        units.push_back({{dinfo.DriveLetter, last == 0 ? 0 : last + 1}, identity.serial, disk});
    });
    const auto own = std::find_if(units.begin(), units.end(), [&](const Seen& u) { return u.view.letter == letter; });
    std::vector<DiskUnitView> views;
    if (own == units.end()) return views;
    for (const Seen& u : units)
        if (u.disk && u.serial == own->serial) views.push_back(u.view);
    return views;
}

// Ordinals count from 1 in listing order: with groups "EF" and "G", 'f' gives 1 and 'G' gives 2.
std::optional<int> FindDeviceOrdinal(const std::vector<UnitGroup>& groups, char letter) {
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (groups[i].unitLetters.find(UpperLetter(letter)) != std::string::npos) return static_cast<int>(i + 1);
    return std::nullopt;
}

}  // namespace wqx::access

extern "C" {

int ListCdromDrives(char* letters) {
    if (letters == nullptr) return 0;
    return wqx::access::ListLetters(letters, true, [](const wqx::access::UnitGroup& g) { return g.hasCdrom; });
}

int ListDiskDrives(char* letters) {
    if (letters == nullptr) return 0;
    return wqx::access::ListLetters(letters, false, [](const wqx::access::UnitGroup&) { return true; });
}

char GetPartnerLetter(char letter) {
    letter = wqx::access::UpperLetter(letter);
    const auto groups = wqx::access::GroupUnits();
    const wqx::access::UnitGroup* g = wqx::access::GroupOf(groups, letter);
    return g != nullptr ? wqx::access::PartnerIn(*g, letter) : 0;
}

// 0 covers two cases: the letter is in no group, or it is the only one in its group and so its own
// partner.
char GetOtherDriveLetter(char letter) {
    const char partner = GetPartnerLetter(letter);
    return partner == wqx::access::UpperLetter(letter) ? 0 : partner;
}

int GetDriveEntries(WqxDriveEntry* entries, int room) {
    using namespace wqx::access;
    if (entries == nullptr) return 0;
    wqx::host::System& system = wqx::host::current().system();
    int count = 0;
    int ordinal = 0;
    for (const UnitGroup& g : GroupUnits()) {
        ++ordinal;
        for (const char letter : g.unitLetters) {
            // Tested before each write, so a `room` of 0 or less leaves `entries` untouched.
            if (count >= room) return count;
            const bool cdrom = system.drive_type(letter) == wqx::host::DriveType::CdRom;
            WqxDriveEntry& e = entries[count++];
            e = WqxDriveEntry{};
            e.Letter = letter;
            e.Partner = PartnerIn(g, letter);
            e.Ordinal = ordinal;
            // A CD-ROM letter in a group without the CD-ROM mark gets 0 in both flags.
            e.IsCdrom = cdrom && g.hasCdrom ? 1 : 0;
            e.IsDisk = cdrom ? 0 : 1;
        }
    }
    return count;
}

// A letter in no group yields the number of groups, which is 0 when no unit was accepted.
int GetDeviceOrdinal(char letter) {
    const auto groups = wqx::access::GroupUnits();
    return wqx::access::FindDeviceOrdinal(groups, letter).value_or(static_cast<int>(groups.size()));
}

}  // extern "C"
