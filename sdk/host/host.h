// The host facets: everything the command logic needs from the platform.
//
// The library never calls an operating system directly. One process-wide Host is
// installed at start-up (the native host by default, a bench when asked); every
// facet below is reached through it. Results are exact: a facet that reports
// success has done what it says, and a failure changes nothing unless stated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "wqx/types.h"

namespace wqx::host {

using Handle = WQX_HANDLE;
using Window = WQX_HWND;
inline constexpr Handle kInvalidHandle = WQX_INVALID_HANDLE;

// A window value that names no window: 0 or all bits set.
constexpr bool is_window(Window w) { return w != 0 && w != ~Window{0}; }

// ---------------------------------------------------------------------------
// System: OS version, drive classification, volume file-system names.

struct OsVersion {
    std::uint32_t major = 5;
    std::uint32_t minor = 1;
};

// The host's classification of a drive root ("X:\").
enum class DriveType : std::uint32_t {
    Unknown = 0,
    NoRootDir = 1,
    Removable = 2,
    Fixed = 3,
    Remote = 4,
    CdRom = 5,
    RamDisk = 6,
};

// The names a unit of the controller answers to besides its drive letter, for people
// and scripts: letters shift when a device leaves, these do not.
struct UnitNames {
    char letter = 0;
    std::string device;              // what tells the unit's device apart on this host
    std::vector<std::string> nodes;  // the host's device nodes of the unit
    std::string serial;              // the device's serial number, as the host lists it
    std::string usb_path;            // the USB port path ("1-1.2"), empty where the host has none
};

class System {
public:
    virtual ~System() = default;
    virtual OsVersion os_version() = 0;
    virtual DriveType drive_type(char letter) = 0;
    // The file-system name of the volume on `letter` ("FAT", "FAT32", "NTFS", "CDFS").
    // False when the letter has no volume or its file system is not recognised.
    virtual bool volume_file_system(char letter, std::string& name) = 0;
    // Every unit of the controller the host has now, in letter order, with its names.
    // A host that keeps no names but letters lists none.
    virtual std::vector<UnitNames> unit_names() { return {}; }
};

// ---------------------------------------------------------------------------
// Volumes: volume handles and SCSI pass-through requests on them.

enum class DataDirection : std::uint8_t { In = 1, Out = 0, None = 2 };

// One pass-through request as the command logic builds it. The backend that speaks
// to a real system lays it out in that system's request form; the bench records
// every field in the device trace.
struct PassThrough {
    std::uint8_t cdb[16] = {};
    std::uint8_t cdb_length = 16;
    DataDirection direction = DataDirection::In;
    void* buffer = nullptr;    // caller's data, transferred in place
    std::uint32_t length = 0;  // bytes of the data phase
    std::uint32_t timeout_seconds = 0;
    bool buffered = false;  // the buffered request form (data inside the request)
    std::uint8_t path_id = 0;
    std::uint8_t target_id = 1;
    std::uint8_t lun = 0;
    // Filled by the backend after the call, for diagnostics only.
    std::uint8_t scsi_status = 0;
    std::uint8_t sense_key = 0, asc = 0, ascq = 0;
};

class Volumes {
public:
    virtual ~Volumes() = default;
    // Opens the volume of drive `letter` for read and write with shared access.
    // kInvalidHandle when there is no such volume.
    virtual Handle open(char letter) = 0;
    // True only when the request reached the unit and the unit completed it with GOOD
    // status. A check condition is a failure (scsi_status 2, sense filled): the command
    // logic relies on a refused command failing, so a backend whose system reports such
    // requests as completed checks the status itself.
    virtual bool send(Handle volume, PassThrough& request) = 0;
    // The direct sector request: `request` in the system's direct pass-through form
    // (data in place, path 0, target 1, the request's LUN and time-out) with no sense
    // buffer asked for, then a flush of the volume's buffers whatever the outcome. True
    // only when the unit completed the request with GOOD status; scsi_status is set, the
    // sense fields stay 0. False with nothing sent for a handle that names no open volume
    // or a buffered request. A host that cannot reach units this way answers false.
    virtual bool send_direct(Handle volume, PassThrough& request) = 0;
    virtual void flush(Handle volume) = 0;
    // send() and then flush() whatever the outcome, as one step: a host that records
    // both (the bench's trace) may record them together.
    virtual bool send_flushed(Handle volume, PassThrough& request) {
        const bool ok = send(volume, request);
        flush(volume);
        return ok;
    }
    virtual bool lock(Handle volume) = 0;
    virtual bool unlock(Handle volume) = 0;
    virtual void close(Handle volume) = 0;
};

// ---------------------------------------------------------------------------
// Aspi: the legacy family's adapter library.

#pragma pack(push, 1)
// SRB_ExecSCSICmd, as the library builds it.
struct AspiExecRequest {
    std::uint8_t SRB_Cmd = 0;     // 2 = execute SCSI command
    std::uint8_t SRB_Status = 0;  // 0 pending, 1 completed, 4 error
    std::uint8_t SRB_HaId = 0;
    std::uint8_t SRB_Flags = 0;  // 0x48 data-in + event, 0x50 data-out + event
    std::uint32_t SRB_Hdr_Rsvd = 0;
    std::uint8_t SRB_Target = 0;
    std::uint8_t SRB_Lun = 0;
    std::uint16_t SRB_Rsvd1 = 0;
    std::uint32_t SRB_BufLen = 0;
    void* SRB_BufPointer = nullptr;
    std::uint8_t SRB_SenseLen = 0;
    std::uint8_t SRB_CDBLen = 0;
    std::uint8_t SRB_HaStat = 0;
    std::uint8_t SRB_TargStat = 0;
    Handle SRB_PostProc = 0;  // event signalled at completion
    std::uint8_t SRB_Rsvd2[20] = {};
    std::uint8_t CDBByte[16] = {};
    std::uint8_t SenseArea[16] = {};
};
#pragma pack(pop)

inline constexpr std::uint8_t kAspiExecCommand = 2;
inline constexpr std::uint8_t kAspiStatusPending = 0;
inline constexpr std::uint8_t kAspiStatusCompleted = 1;
inline constexpr std::uint8_t kAspiStatusError = 4;
inline constexpr std::uint8_t kAspiFlagDataIn = 0x48;
inline constexpr std::uint8_t kAspiFlagDataOut = 0x50;

class Aspi {
public:
    virtual ~Aspi() = default;
    // Loads the adapter library by name; 0 when it is not present.
    virtual Handle load_library(std::string_view name) = 0;
    virtual void free_library(Handle module) = 0;
    // Whether `module` exports `entry` ("GetASPI32SupportInfo", "SendASPI32Command").
    virtual bool has_entry(Handle module, std::string_view entry) = 0;
    // GetASPI32SupportInfo: the low byte is the number of host adapters.
    virtual std::uint32_t support_info(Handle module) = 0;
    // SendASPI32Command. Sets SRB_Status; signals SRB_PostProc when it completes.
    virtual std::uint32_t send_command(Handle module, AspiExecRequest& request) = 0;
    // Manual-reset events for SRB_PostProc. create_event returns 0 on failure.
    virtual Handle create_event() = 0;
    virtual void reset_event(Handle event) = 0;
    virtual bool wait_event(Handle event, std::uint32_t timeout_ms) = 0;
    virtual void close_event(Handle event) = 0;
};

// ---------------------------------------------------------------------------
// Registry.

enum class RegistryRoot : std::uint8_t { CurrentUser, LocalMachine, DynData };

class Registry {
public:
    virtual ~Registry() = default;
    virtual bool key_exists(RegistryRoot root, std::string_view path) = 0;
    virtual bool create_key(RegistryRoot root, std::string_view path) = 0;
    // Names of the direct subkeys, in the registry's own order. False when the key is missing.
    virtual bool subkeys(RegistryRoot root, std::string_view path, std::vector<std::string>& names) = 0;
    virtual bool read_string(RegistryRoot root, std::string_view path, std::string_view value, std::string& out) = 0;
    virtual bool read_dword(RegistryRoot root, std::string_view path, std::string_view value, std::uint32_t& out) = 0;
    // Writes create the value; the key must exist.
    virtual bool write_dword(RegistryRoot root, std::string_view path, std::string_view value, std::uint32_t data) = 0;
    virtual bool delete_value(RegistryRoot root, std::string_view path, std::string_view value) = 0;
};

// ---------------------------------------------------------------------------
// PlugAndPlay: the device tree and the operations on it.

struct DeviceNode {
    std::uint32_t id = 0;      // stable within one listing
    std::uint32_t parent = 0;  // id of the parent; the root is its own parent
    std::string instance_id;   // "USB\VID_1E3D&PID_1000\<serial>"
    std::vector<std::string> hardware_ids;
    std::string description;  // "USB Mass Storage Device"
    std::string driver;       // driver key
    std::string class_name;   // "USB", "DiskDrive", "CDROM"
    bool present = true;
};

class PlugAndPlay {
public:
    virtual ~PlugAndPlay() = default;
    // Every node of the tree in depth-first order, root first. With present_only,
    // devices that were removed but are still attached are left out.
    virtual std::vector<DeviceNode> devices(bool present_only) = 0;
    // DIF_PROPERTYCHANGE with DICS_PROPCHANGE: the device restarts (its units go and come back).
    virtual bool property_change(std::string_view instance_id) = 0;
    // Safe removal of the device the node belongs to.
    virtual bool request_eject(std::string_view instance_id) = 0;
    // Removes the device from the tree; it comes back at the next rescan.
    virtual bool remove_device(std::string_view instance_id) = 0;
    virtual bool disable_and_remove_subtree(std::string_view instance_id) = 0;
    // Re-enumerates the bus from the root.
    virtual bool rescan() = 0;
    // Device-change notifications for `window`: WQX_WM_DEVICECHANGE posted through the
    // Messages facet. Returns a registration handle, 0 on failure.
    virtual Handle register_notification(Window window, std::string_view interface_guid) = 0;
    virtual void unregister_notification(Handle registration) = 0;
    // The calling thread's last system error code (0 when none is pending).
    virtual std::uint32_t last_error() = 0;
};

// ---------------------------------------------------------------------------
// Shell: change notices, settings broadcast, Explorer windows.

struct TopWindow {
    Window window = 0;
    std::string class_name;  // "CabinetWClass", "ExploreWClass", ...
    std::string title;
};

class Shell {
public:
    virtual ~Shell() = default;
    virtual void change_notify(std::uint32_t event, std::string_view path) = 0;
    virtual void broadcast_setting_change() = 0;
    virtual std::vector<TopWindow> top_level_windows() = 0;
    virtual void send_system_command(Window window, std::uint32_t command) = 0;
    // A message box with an OK button (empty caption allowed); returns once dismissed.
    virtual void message_box(std::string_view text, std::string_view caption) = 0;
};

// ---------------------------------------------------------------------------
// Files: host files, including the library's fixed paths.

class Files {
public:
    virtual ~Files() = default;
    // The host path for one of the library's fixed paths ("C:\ResvBuffer.bin").
    virtual std::string map_path(std::string_view fixed_path) = 0;
    // fopen with the library's modes ("rb", "rb+", "wb+"), after map_path.
    virtual std::FILE* open(std::string_view path, const char* mode) = 0;
};

// ---------------------------------------------------------------------------
// Settings: the installation's settings that the host keeps for its programs.

class Settings {
public:
    virtual ~Settings() = default;
    // The value of the setting `name` (on a desktop system, its environment variable).
    // False when it is not set. Values may be secrets: callers never log them.
    virtual bool value(std::string_view name, std::string& out) = 0;
};

// ---------------------------------------------------------------------------
// Clock.

class Clock {
public:
    virtual ~Clock() = default;
    virtual void sleep_ms(std::uint32_t ms) = 0;
    virtual std::uint64_t now_ms() = 0;
};

// ---------------------------------------------------------------------------
// Diagnostics: the debugger output channel and the two trace hooks.

class Diagnostics {
public:
    virtual ~Diagnostics() = default;
    virtual void debug_output(std::string_view text) = 0;
    virtual void trace_text(std::string_view text, std::int64_t value) = 0;
    virtual void trace_value(std::int64_t value, std::string_view label, int flag) = 0;
};

// ---------------------------------------------------------------------------
// Messages: posted window messages and the calling thread's pump.

class Messages {
public:
    virtual ~Messages() = default;
    // False when `window` names no window or the queue refuses the message.
    virtual bool post(Window window, std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) = 0;
    // Dispatches every message waiting for the calling thread, then returns.
    virtual void pump() = 0;
};

// ---------------------------------------------------------------------------
// DeviceLocks: one caller per device across the processes of this machine.

class DeviceLocks {
public:
    virtual ~DeviceLocks() = default;
    // Holds the device behind `letter` for this process until release(), waiting at most
    // `wait_ms` while another process holds it. Threads of this process share the hold
    // (the library orders them itself). kInvalidHandle when the wait ran out or the hold
    // cannot be taken; a letter that names no device gets a hold on nothing (its
    // commands fail on their own).
    virtual Handle acquire(char letter, std::uint32_t wait_ms) = 0;
    virtual void release(Handle hold) = 0;
};

// ---------------------------------------------------------------------------

class Host {
public:
    virtual ~Host() = default;
    virtual System& system() = 0;
    virtual Volumes& volumes() = 0;
    virtual Aspi& aspi() = 0;
    virtual Registry& registry() = 0;
    virtual PlugAndPlay& plug_and_play() = 0;
    virtual Shell& shell() = 0;
    virtual Files& files() = 0;
    virtual Settings& settings() = 0;
    virtual Clock& clock() = 0;
    virtual Diagnostics& diagnostics() = 0;
    // The messages facet is supplied by whoever owns the windows; a host starts with
    // a headless queue of its own.
    virtual Messages& messages() = 0;
    virtual void set_messages(Messages* messages) = 0;
    // A host without a lock of its own between processes holds nothing: its callers
    // are ordered only within their process.
    virtual DeviceLocks& device_locks();
    // A line for people: where this host's devices come from ("native", "bench DIR").
    virtual std::string describe() = 0;
};

// The process-wide host. Until install() is called, the host that the default chooser
// gives (once, at the first call), else the native host.
Host& current();
// Installs `host` (not owned; nullptr restores the native host). An installed host,
// nullptr included, wins over the default chooser for good.
void install(Host* host);
// The default chooser: a front end that carries another host (the shared library
// carries the bench) sets it before the first call to current(). It returns the host
// to use (not owned), or nullptr for the native host.
using DefaultHostChooser = Host* (*)();
void set_default_host_chooser(DefaultHostChooser chooser);
// The window system of the process (not owned): the messages facet of the current host
// and of every host installed later; nullptr gives each host its own queue again.
void set_window_messages(Messages* messages);

}  // namespace wqx::host
