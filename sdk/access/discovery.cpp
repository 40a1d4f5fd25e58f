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

namespace wqx {

namespace {

using access::state;

bool RecognisedLetter(char letter) {
    InquiryTail answer{};
    return VolumeInquiry(letter, answer) != 0 && IsWQXInquiry(answer);
}

// Calls `visit` with every recognised letter in order and its number; stops when it returns true.
template <typename Visit>
bool ForEachRecognisedLetter(Visit&& visit) {
    int number = 0;
    for (int i = 0; i < kLetterCount; ++i) {
        const char letter = static_cast<char>(kFirstLetter + i);
        if (RecognisedLetter(letter) && visit(letter, number++)) return true;
    }
    return false;
}

void FillFromEntry(DiskInfo& dinfo, const DiskInfo& entry, char letter) {
    dinfo.AdapterId = entry.AdapterId;
    dinfo.TargetId = 0;
    dinfo.hAspiLibrary = entry.hAspiLibrary;
    dinfo.Lun = entry.Lun;
    dinfo.DriveLetter = letter;
    dinfo.IsNewController = 0;
}

// The adapters of the loaded library that answer as the controller, until `hit` accepts one.
template <typename Hit>
bool ForEachRecognisedAdapter(host::Handle module, Hit&& hit) {
    const int adapters = access::AspiAdapterCount(module);
    for (int j = 0; j < adapters; ++j) {
        InquiryTail answer{};
        access::AspiInquiry(module, static_cast<std::uint8_t>(j), 0, 0, answer);
        if (IsWQXInquiry(answer) && hit()) return true;
    }
    return false;
}

enum class LegacyOpen { NotFound, Found, KeptLibrary };

LegacyOpen OpenLegacy(DiskInfo& dinfo, char letter) {
    const int count = EnumerateWQXDisks();
    host::Aspi& aspi = host::current().aspi();
    const host::Handle module = aspi.load_library(access::kAspiLibraryName);
    if (!access::is_valid(module)) return LegacyOpen::NotFound;
    if (state().KeepHandleMode != 0) {
        dinfo.DriveLetter = letter;
        dinfo.hAspiLibrary = module;
        return LegacyOpen::KeptLibrary;
    }
    const bool found = ForEachRecognisedAdapter(module, [&] {
        for (int i = 0; i < count; ++i) {
            const DiskInfo entry = access::device_entry(static_cast<std::size_t>(i));
            if (entry.DriveLetter != letter) continue;
            FillFromEntry(dinfo, entry, letter);
            return true;
        }
        return false;
    });
    // Each open keeps its own load of the library until the close; an open that finds
    // nothing has no close.
    if (!found) {
        aspi.free_library(module);
        return LegacyOpen::NotFound;
    }
    dinfo.hAspiLibrary = module;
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

int EnumerateWQXDisks() {
    state().AspiMode = IsAspiSystem();
    if (state().AspiMode != 0) return access::EnumerateLegacyDisks();
    int count = 0;
    ForEachRecognisedLetter([&](char letter, int) {
        DiskInfo entry = access::device_entry(static_cast<std::size_t>(count));
        entry.DriveLetter = letter;
        access::set_device_entry(static_cast<std::size_t>(count++), entry);
        return false;
    });
    return count;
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
        access::Debug("FindByIndex = 0\r\n");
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
    return OpenSpecificWQXDisk(dinfo, letter, access::vendor_filter().c_str(), access::product_filter().c_str());
}

int OpenWQXDiskByIndex(int index, DiskInfo& dinfo) {
    dinfo = EmptyDiskInfo();
    state().AspiMode = IsAspiSystem();
    if (state().AspiMode == 0) {
        return ForEachRecognisedLetter([&](char letter, int number) {
            if (number != index) return false;
            dinfo.DriveLetter = letter;
            dinfo.IsNewController = 0;
            return true;
        }) ? 1 : 0;
    }
    const int keys = access::CountLegacyHardwareKeys();
    host::Aspi& aspi = host::current().aspi();
    const host::Handle module = aspi.load_library(access::kAspiLibraryName);
    if (!access::is_valid(module)) return 0;
    const bool filled = ForEachRecognisedAdapter(module, [&] {
        if (index < 0 || index >= keys || index >= WQX_DEVICE_TABLE_SIZE) return false;
        const DiskInfo entry = access::device_entry(static_cast<std::size_t>(index));
        FillFromEntry(dinfo, entry, entry.DriveLetter);
        dinfo.hAspiLibrary = module;
        return true;
    });
    if (!filled) aspi.free_library(module);
    return filled ? 1 : 0;
}

int CloseWQXDisk(DiskInfo& dinfo) {
    if (state().AspiMode != 0 && state().KeepHandleMode == 0 && access::is_valid(dinfo.hAspiLibrary)) {
        host::current().aspi().free_library(dinfo.hAspiLibrary);
        dinfo.hAspiLibrary = 0;
    }
    return 1;
}

}  // namespace wqx
