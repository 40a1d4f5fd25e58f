// The library-wide state of device access, kept in one place.
//
// Every open, lock and listing reads or rewrites it; the test suites reset it between
// cases. What a lock finds out about its controller (the family code and the model
// name) belongs to the thread that locked: a record is opened, locked, used, unlocked
// and closed on one thread, so two threads working on two devices each see their own
// device's family. The scalar fields are atomic; the table and the filters are copied
// under the state's mutex.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "host/host.h"
#include "wqx/types.h"

namespace wqx::access {

inline constexpr std::size_t kFilterSize = 32;    // zero-terminated, at most 31 characters
inline constexpr std::size_t kModelNameSize = 8;  // "WQ4190A", "4190QT"

struct AccessState {
    // 1 on the legacy system family (ASPI transport); recomputed by every open.
    std::atomic<int> AspiMode{0};
    // The entry of DeviceTable whose adapter and target the ASPI transport addresses.
    std::atomic<int> CurrentDeviceIndex{0};

    std::atomic<int> KeepHandleMode{0};
    // The volume kept open in keep-handle mode and the letter it belongs to.
    std::atomic<host::Handle> SharedDiskHandle{host::kInvalidHandle};
    std::atomic<char> SharedDiskLetter{0};
    // The legacy family's lock handle of the last lock.
    std::atomic<host::Handle> SharedLockHandle{host::kInvalidHandle};

    // Drive letter of the exported LockDisk / UnLockDisk; 0 until a caller sets it.
    std::atomic<char> ExportDriveLetter{0};
    // Device-change registration of RegisterDiskNotification, 0 when none.
    std::atomic<host::Handle> NotificationHandle{0};

    std::mutex mutex;  // guards the members below
    std::array<DiskInfo, WQX_DEVICE_TABLE_SIZE> DeviceTable{};
    std::array<char, kFilterSize> VendorFilter{};
    std::array<char, kFilterSize> ProductFilter{};
};

AccessState& state();

// Back to the state of a freshly loaded library (the calling thread's family code and
// model name included). Handles are forgotten, not closed: tests call it after
// installing a new host.
void reset();

// A handle value that names an open object (0 and all bits set name none).
constexpr bool is_valid(host::Handle h) { return h != 0 && h != host::kInvalidHandle; }

// Copies of the identity filters (empty: no filter).
std::string vendor_filter();
std::string product_filter();
void set_filters(const char* vendor, const char* product);

DiskInfo device_entry(std::size_t index);
void set_device_entry(std::size_t index, const DiskInfo& entry);
// Entries 0 to n - 1 at once (at most the table's size); the rest keep what they held.
void set_device_entries(std::span<const DiskInfo> entries);
void clear_device_table();

// The model name the calling thread's last model check found.
std::string model_name();
void set_model_name(std::string_view name);

// The controller family code of the calling thread: set to 3 by discovery of a
// lower-case signature and rewritten by every model check (0, 5, 9 or 17). It
// describes the unit this thread locked last; setting it chooses the thread's row of
// the family table (CurrentFamily), which is what the command logic asks.
int ControllerFamilyCode();
void SetControllerFamilyCode(int code);

// A record in the state the opens start from: everything zero, handles invalid.
DiskInfo EmptyDiskInfo();

}  // namespace wqx::access
