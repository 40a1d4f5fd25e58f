// The device table of the legacy addressing: refresh, selection, and what the selected
// entry names.
#include "access/access_state.h"
#include "access/discovery.h"
#include "access/transport.h"
#include "identity/open_record.h"
#include "wqx/identity.h"

extern "C" {

int RefreshDeviceTable(void) {
    wqx::access::ChooseTransport();
    wqx::access::clear_device_table();
    return wqx::access::EnumerateWQXDisks() & 0xFF;
}

int SelectDevice(int index) {
    wqx::access::state().CurrentDeviceIndex = index & 0xFF;
    return 1;
}

char GetSelectedDriveLetter(void) {
    // An index past the table selects an empty entry.
    const int index = wqx::access::state().CurrentDeviceIndex;
    return wqx::access::device_entry(static_cast<std::size_t>(index)).DriveLetter;
}

int GetSelectedCapacity(DiskInfo* record, uint32_t* last_lba) {
    if (!wqx::identity::IsOpenRecord(record)) return 0;
    const int index = wqx::access::state().CurrentDeviceIndex;
    const DiskInfo entry = wqx::access::device_entry(static_cast<std::size_t>(index));
    const std::uint32_t last =
        wqx::access::ReadCapacity(record->hAspiLibrary, entry.AdapterId, entry.TargetId, record->hDisk, entry.Lun);
    if (last_lba != nullptr) *last_lba = last;
    return 1;
}

}  // extern "C"
