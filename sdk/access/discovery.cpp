// Enumeration of the units and the open and close of a record.
#include "access/discovery.h"

#include <array>

#include "access/access_state.h"
#include "access/cid_text.h"
#include "access/config_blocks.h"
#include "access/diagnostics.h"
#include "access/letters.h"
#include "access/transport.h"
#include "access/volume_lock.h"

namespace wqx::access {

namespace {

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
    UnitList units = ChooseTransport().Enumerate();
    set_device_entries(units);
    return units;
}

int EnumerateWQXDisks() { return static_cast<int>(EnumerateUnits().size()); }

int OpenEnumeratedUnit(const DiskInfo& entry, DiskInfo& dinfo) {
    dinfo = EmptyDiskInfo();
    return ActiveTransport().OpenUnit(entry, dinfo);
}

int OpenSpecificWQXDisk(DiskInfo& dinfo, char letter, const char* vendor_filter, const char* product_filter) {
    dinfo = EmptyDiskInfo();
    letter = UpperLetter(letter);
    const LetterOpen result = ChooseTransport().OpenLetter(dinfo, letter);
    if (result == LetterOpen::KeptOpen) return 1;
    if (result == LetterOpen::NotFound) {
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
    ActiveTransport().Close(dinfo);
    return 1;
}

}  // namespace wqx::access
