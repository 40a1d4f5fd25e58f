#include "host/windows/scsi_controls.h"
#include "host/windows/windows_volumes.h"


#include <cstdio>

#include "host/sense_data.h"
#include "host/windows/operator_notice.h"

namespace wqx::host::windows_host {

namespace {

constexpr std::uint8_t kCheckCondition = 0x02;

struct NamedError {
    DWORD code;
    const char* text;
};
constexpr NamedError kErrors[] = {
    {ERROR_SEM_TIMEOUT, "time-out"},
    {ERROR_TIMEOUT, "time-out"},
    {ERROR_DEVICE_NOT_CONNECTED, "no such device"},
    {ERROR_FILE_NOT_FOUND, "no such device"},
    {ERROR_BAD_UNIT, "no such device"},
    {ERROR_NOT_READY, "unit not ready"},
    {ERROR_ACCESS_DENIED, "access denied"},
    {ERROR_INVALID_PARAMETER, "request refused"},
    {ERROR_INVALID_FUNCTION, "request refused"},
    {ERROR_IO_DEVICE, "transport error"},
};

Handle to_handle(HANDLE h) { return reinterpret_cast<Handle>(h); }
HANDLE to_native(Handle h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

std::string volume_path(char letter) { return std::string("\\\\.\\") + letter + ':'; }

std::string system_error_text(DWORD error) {
    for (const NamedError& e : kErrors)
        if (e.code == error) return e.text;
    return "error " + std::to_string(error);
}

WindowsVolumes::~WindowsVolumes() {
    for (Handle h : open_) api_.CloseHandle(to_native(h));
}

Handle WindowsVolumes::open(char letter) {
    const std::string path = volume_path(letter);
    const HANDLE h = api_.CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = api_.GetLastError();
        if (error == ERROR_ACCESS_DENIED)
            operator_notice("wqx: cannot open " + path + ": access denied (run the program as an administrator)");
        return kInvalidHandle;
    }
    const std::lock_guard lock(mutex_);
    open_.insert(to_handle(h));
    return to_handle(h);
}

bool WindowsVolumes::is_open(Handle volume) {
    const std::lock_guard lock(mutex_);
    return open_.count(volume) != 0;
}

bool WindowsVolumes::send(Handle volume, PassThrough& request) {
    return pass_through(volume, request, request.buffered ? RequestForm::Buffered : RequestForm::Direct);
}

bool WindowsVolumes::send_direct(Handle volume, PassThrough& request) {
    if (request.buffered || !is_open(volume)) return false;
    PassThrough direct = request;
    direct.path_id = 0;
    direct.target_id = 1;
    const bool ok = pass_through(volume, direct, RequestForm::DirectNoSense);
    request.scsi_status = direct.scsi_status;
    flush(volume);
    return ok;
}

bool WindowsVolumes::pass_through(Handle volume, PassThrough& request, RequestForm form) {
    if (!is_open(volume)) return false;
    if (request.cdb_length < 6 || request.cdb_length > sizeof request.cdb) return false;
    if (request.length != 0 && request.buffer == nullptr && request.direction != DataDirection::None) return false;
    PassThroughRequest system(request, form);
    DWORD returned = 0;
    if (!api_.DeviceIoControl(to_native(volume), system.ioctl(), system.bytes(), system.size(), system.bytes(),
                              system.size(), &returned, nullptr)) {
        report(request, system_error_text(api_.GetLastError()));
        return false;
    }
    request.scsi_status = system.scsi_status();
    // The call succeeds when the unit answered at all: a check condition is the unit's
    // refusal, read from the status, with the sense data that tells why.
    if (request.scsi_status != 0) {
        const SenseFields sense = decode_sense_fields(system.sense(), system.sense_length());
        request.sense_key = sense.key;
        request.asc = sense.asc;
        request.ascq = sense.ascq;
        char text[80];
        std::snprintf(text, sizeof text, "%s (status %02X, sense %X/%02X/%02X)",
                      request.scsi_status == kCheckCondition ? "check condition" : "unit status",
                      request.scsi_status, sense.key, sense.asc, sense.ascq);
        report(request, text);
        return false;
    }
    system.copy_data_out(request);
    return true;
}

void WindowsVolumes::report(const PassThrough& request, const std::string& what) {
    char op[16];
    std::snprintf(op, sizeof op, "%02X: ", request.cdb[0]);
    diagnostics_.debug_output(std::string("command ") + op + what + "\r\n");
}

bool WindowsVolumes::control(Handle volume, DWORD code) {
    if (!is_open(volume)) return false;
    DWORD returned = 0;
    return api_.DeviceIoControl(to_native(volume), code, nullptr, 0, nullptr, 0, &returned, nullptr) != FALSE;
}

void WindowsVolumes::flush(Handle volume) {
    if (is_open(volume)) api_.FlushFileBuffers(to_native(volume));
}

// The system refuses the lock while anything has the volume open: the guard against
// rewriting a unit that is in use.
bool WindowsVolumes::lock(Handle volume) {
    if (control(volume, FSCTL_LOCK_VOLUME)) return true;
    if (is_open(volume))
        operator_notice("wqx: the volume is in use (" + system_error_text(api_.GetLastError()) +
                        "): close the files and windows open on it first");
    return false;
}

bool WindowsVolumes::unlock(Handle volume) { return control(volume, FSCTL_UNLOCK_VOLUME); }

void WindowsVolumes::close(Handle volume) {
    {
        const std::lock_guard lock(mutex_);
        if (open_.erase(volume) == 0) return;
    }
    api_.CloseHandle(to_native(volume));
}

}  // namespace wqx::host::windows_host
