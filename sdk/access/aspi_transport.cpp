// The transport of the legacy system family: the ASPI library loaded per open, units
// addressed by adapter, target and LUN, and the logical-volume lock.
#include "access/access_state.h"
#include "access/legacy_discovery.h"
#include "access/transport_backends.h"
#include "access/volume_lock.h"

namespace wqx::access {

namespace {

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

int UnlockLegacy(DiskInfo& dinfo) {
    if (state().KeepHandleMode != 0) return 1;
    if (!is_valid(dinfo.hLockHandle)) return 0;
    const int result = UnlockLegacyVolume(dinfo.hLockHandle);
    host::current().volumes().close(dinfo.hLockHandle);
    if (state().SharedLockHandle == dinfo.hLockHandle) state().SharedLockHandle = host::kInvalidHandle;
    dinfo.hLockHandle = host::kInvalidHandle;
    return result;
}

class Aspi final : public Transport {
public:
    UnitList Enumerate() const override { return EnumerateLegacyUnits(); }

    int OpenUnit(const DiskInfo& entry, DiskInfo& dinfo) const override {
        const host::Handle module = host::current().aspi().load_library(kAspiLibraryName);
        if (!is_valid(module)) return 0;
        FillFromEntry(dinfo, entry, module);
        return 1;
    }

    LetterOpen OpenLetter(DiskInfo& dinfo, char letter) const override {
        const UnitList units = EnumerateUnits();
        host::Aspi& aspi = host::current().aspi();
        const host::Handle module = aspi.load_library(kAspiLibraryName);
        if (!is_valid(module)) return LetterOpen::NotFound;
        const DiskInfo* entry = FindLetter(units, letter);
        if (state().KeepHandleMode != 0) {
            // Kept open whether or not the letter was met; a record that was addresses its unit.
            if (entry != nullptr) FillFromEntry(dinfo, *entry, module);
            dinfo.DriveLetter = letter;
            dinfo.hAspiLibrary = module;
            return LetterOpen::KeptOpen;
        }
        // Each open keeps its own load of the library until the close; an open that finds
        // nothing has no close.
        if (entry == nullptr) {
            aspi.free_library(module);
            return LetterOpen::NotFound;
        }
        FillFromEntry(dinfo, *entry, module);
        return LetterOpen::Found;
    }

    void Close(DiskInfo& dinfo) const override {
        if (state().KeepHandleMode != 0 || !is_valid(dinfo.hAspiLibrary)) return;
        host::current().aspi().free_library(dinfo.hAspiLibrary);
        dinfo.hAspiLibrary = 0;
    }

    int Lock(DiskInfo& dinfo, int) const override {
        // No model check: the family code keeps its value.
        dinfo.SerialDescOffset = 0;
        dinfo.AltDescOffset = 0;
        return LockLegacyVolume(dinfo.hLockHandle, dinfo.DriveLetter);
    }

    int Unlock(DiskInfo& dinfo, int) const override { return UnlockLegacy(dinfo); }

    bool IsOpen(const DiskInfo& record) const override { return is_valid(record.hAspiLibrary); }
    bool CarriesDirectRequests() const override { return false; }

    bool Send(const Route& route, const CommandBlock& cb, void* buffer, std::uint32_t length,
              const TransferTerms& terms) const override {
        const auto address = route.unit ? route.unit : SelectedAspiAddress(route.selected_lun);
        return address &&
               SendAspiRequest(route.aspi_library, *address, terms.data_in, terms.aspi_cdb_length, cb, buffer, length);
    }
};

}  // namespace

const Transport& AspiTransport() {
    static const Aspi transport;
    return transport;
}

}  // namespace wqx::access
