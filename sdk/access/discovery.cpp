// Enumeration of the units and the open and close of a record.
#include "access/discovery.h"

#include <array>

#include "access/access_state.h"
#include "access/aspi_request.h"
#include "access/cid_text.h"
#include "access/config_blocks.h"
#include "access/diagnostics.h"
#include "access/legacy_discovery.h"
#include "access/letters.h"
#include "access/volume_lock.h"

namespace wqx::access {

namespace {

bool RecognisedLetter(char letter) {
    InquiryTail answer{};
    return VolumeInquiry(letter, answer) != 0 && IsWQXInquiry(answer);
}

// The recognised letters D to W, in order.
UnitList EnumerateLetters() {
    UnitList units;
    for (int i = 0; i < kLetterCount; ++i) {
        const char letter = static_cast<char>(kFirstLetter + i);
        if (!RecognisedLetter(letter)) continue;
        DiskInfo entry{};
        entry.DriveLetter = letter;
        units.push_back(entry);
    }
    return units;
}

// A legacy record addresses the unit of its entry: adapter, target and LUN.
void FillFromEntry(DiskInfo& dinfo, const DiskInfo& entry, host::Handle module) {
    dinfo.AdapterId = entry.AdapterId;
    dinfo.TargetId = entry.TargetId;
    dinfo.hAspiLibrary = module;
    dinfo.Lun = entry.Lun;
    dinfo.DriveLetter = entry.DriveLetter;
    dinfo.IsNewController = 0;
}

const DiskInfo* FindLetter(const UnitList& units, char letter) {
    for (const DiskInfo& entry : units)
        if (entry.DriveLetter == letter) return &entry;
    return nullptr;
}

enum class LegacyOpen { NotFound, Found, KeptLibrary };

LegacyOpen OpenLegacy(DiskInfo& dinfo, char letter) {
    const UnitList units = EnumerateUnits();
    host::Aspi& aspi = host::current().aspi();
    const host::Handle module = aspi.load_library(kAspiLibraryName);
    if (!is_valid(module)) return LegacyOpen::NotFound;
    const DiskInfo* entry = FindLetter(units, letter);
    if (state().KeepHandleMode != 0) {
        // Kept open whether or not the letter was met; a record that was addresses its unit.
        if (entry != nullptr) FillFromEntry(dinfo, *entry, module);
        dinfo.DriveLetter = letter;
        dinfo.hAspiLibrary = module;
        return LegacyOpen::KeptLibrary;
    }
    // Each open keeps its own load of the library until the close; an open that finds
    // nothing has no close.
    if (entry == nullptr) {
        aspi.free_library(module);
        return LegacyOpen::NotFound;
    }
    FillFromEntry(dinfo, *entry, module);
    return LegacyOpen::Found;
}

bool PassesFilters(DiskInfo& dinfo, const std::string& vendor, const std::string& product) {
    LockWQXDisk(dinfo, 0);
    std::array<std::uint8_t, kCidBufferSize> cid{};
    UnitIdentity identity;
    // A unit whose CID cannot be read stays found.
    const bool pass = !ReadUnitIdentity(dinfo, identity, cid) || FiltersAccept(identity, vendor, product);
    UnLockWQXDisk(dinfo, 0);
    return pass;
}

}  // namespace

int IsAspiSystem() { return host::current().system().os_version().major == 4 ? 1 : 0; }

UnitList EnumerateUnits() {
    state().AspiMode = IsAspiSystem();
    UnitList units = state().AspiMode != 0 ? EnumerateLegacyUnits() : EnumerateLetters();
    set_device_entries(units);
    return units;
}

int EnumerateWQXDisks() { return static_cast<int>(EnumerateUnits().size()); }

int OpenEnumeratedUnit(const DiskInfo& entry, DiskInfo& dinfo) {
    dinfo = EmptyDiskInfo();
    if (state().AspiMode == 0) {
        dinfo.DriveLetter = entry.DriveLetter;
        return 1;
    }
    const host::Handle module = host::current().aspi().load_library(kAspiLibraryName);
    if (!is_valid(module)) return 0;
    FillFromEntry(dinfo, entry, module);
    return 1;
}

int OpenSpecificWQXDisk(DiskInfo& dinfo, char letter, const char* vendor_filter, const char* product_filter) {
    dinfo = EmptyDiskInfo();
    letter = UpperLetter(letter);
    state().AspiMode = IsAspiSystem();
    bool found = false;
    if (state().AspiMode != 0) {
        const LegacyOpen result = OpenLegacy(dinfo, letter);
        if (result == LegacyOpen::KeptLibrary) return 1;
        found = result == LegacyOpen::Found;
    } else if (RecognisedLetter(letter)) {
        dinfo.DriveLetter = letter;
        dinfo.IsNewController = 0;
        found = true;
    }
    if (!found) {
        Debug("FindByIndex = 0\r\n");
        return 0;
    }
    const std::string vendor = vendor_filter != nullptr ? vendor_filter : "";
    const std::string product = product_filter != nullptr ? product_filter : "";
    if ((!vendor.empty() || !product.empty()) && !PassesFilters(dinfo, vendor, product)) {
        CloseWQXDisk(dinfo);
        return 0;
    }
    return 1;
}

int OpenSpecificWQXDisk(DiskInfo& dinfo, char letter) {
    return OpenSpecificWQXDisk(dinfo, letter, vendor_filter().c_str(), product_filter().c_str());
}

// The index-th unit of a fresh enumeration: an index past the units found opens nothing.
int OpenWQXDiskByIndex(int index, DiskInfo& dinfo) {
    dinfo = EmptyDiskInfo();
    const UnitList units = EnumerateUnits();
    if (index < 0 || static_cast<std::size_t>(index) >= units.size()) return 0;
    return OpenEnumeratedUnit(units[static_cast<std::size_t>(index)], dinfo);
}

int CloseWQXDisk(DiskInfo& dinfo) {
    if (state().AspiMode != 0 && state().KeepHandleMode == 0 && is_valid(dinfo.hAspiLibrary)) {
        host::current().aspi().free_library(dinfo.hAspiLibrary);
        dinfo.hAspiLibrary = 0;
    }
    return 1;
}

}  // namespace wqx::access
