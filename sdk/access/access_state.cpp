#include "access/access_state.h"

#include <algorithm>
#include <cstring>

#include "access/family_table.h"

namespace wqx::access {

namespace {

// Truncates to N - 1 characters; the preceding fill guarantees the terminator. Null text leaves
// the array empty.
template <std::size_t N>
void copy_text(std::array<char, N>& out, const char* text) {
    out.fill(0);
    if (text != nullptr) std::strncpy(out.data(), text, N - 1);
}

// What the calling thread's last lock found out about its controller.
struct ThreadState {
    int FamilyCode = 0;
    const ControllerFamily* Family = &FamilyOfCode(0);
    std::array<char, kModelNameSize> ModelName{};
};

ThreadState& thread_state() {
    thread_local ThreadState s;
    return s;
}

}  // namespace

AccessState& state() {
    static AccessState s;
    return s;
}

void reset() {
    AccessState& s = state();
    s.AspiMode = 0;
    // Clears the calling thread's record only; other threads keep their family code and model
    // name.
    thread_state() = ThreadState{};
    s.CurrentDeviceIndex = 0;
    s.KeepHandleMode = 0;
    s.SharedDiskHandle = host::kInvalidHandle;
    s.SharedDiskLetter = 0;
    s.SharedLockHandle = host::kInvalidHandle;
    s.ExportDriveLetter = 0;
    s.NotificationHandle = 0;
    std::lock_guard lock(s.mutex);
    s.DeviceTable.fill(DiskInfo{});
    s.VendorFilter.fill(0);
    s.ProductFilter.fill(0);
}

std::string vendor_filter() {
    std::lock_guard lock(state().mutex);
    return state().VendorFilter.data();
}

std::string product_filter() {
    std::lock_guard lock(state().mutex);
    return state().ProductFilter.data();
}

void set_filters(const char* vendor, const char* product) {
    std::lock_guard lock(state().mutex);
    copy_text(state().VendorFilter, vendor);
    copy_text(state().ProductFilter, product);
}

// An index past the table gives a value-initialised record, the same as a cleared slot holds.
DiskInfo device_entry(std::size_t index) {
    std::lock_guard lock(state().mutex);
    return index < state().DeviceTable.size() ? state().DeviceTable[index] : DiskInfo{};
}

void set_device_entry(std::size_t index, const DiskInfo& entry) {
    std::lock_guard lock(state().mutex);
    if (index < state().DeviceTable.size()) state().DeviceTable[index] = entry;
}

// Fills from slot 0 and drops entries beyond the table's size. Slots after the last one copied
// keep their old contents: three entries replace slots 0 to 2 only.
void set_device_entries(std::span<const DiskInfo> entries) {
    std::lock_guard lock(state().mutex);
    const std::size_t n = std::min(entries.size(), state().DeviceTable.size());
    std::copy_n(entries.begin(), n, state().DeviceTable.begin());
}

void clear_device_table() {
    std::lock_guard lock(state().mutex);
    state().DeviceTable.fill(DiskInfo{});
}

// A name that fills the array has no terminator, so the search is bounded by the array's end.
std::string model_name() {
    const auto& name = thread_state().ModelName;
    return std::string(name.begin(), std::find(name.begin(), name.end(), '\0'));
}

void set_model_name(std::string_view name) {
    auto& out = thread_state().ModelName;
    out.fill(0);
    std::copy_n(name.begin(), std::min(name.size(), kModelNameSize), out.begin());
}

int ControllerFamilyCode() { return thread_state().FamilyCode; }
void SetControllerFamilyCode(int code) {
    thread_state().FamilyCode = code;
    thread_state().Family = &FamilyOfCode(code);
}

const ControllerFamily& CurrentFamily() { return *thread_state().Family; }

// Marks both handles invalid explicitly, which the plain value-initialised records used to clear
// the table do not do.
DiskInfo EmptyDiskInfo() {
    DiskInfo d{};
    d.hDisk = host::kInvalidHandle;
    d.hLockHandle = host::kInvalidHandle;
    return d;
}

}  // namespace wqx::access
