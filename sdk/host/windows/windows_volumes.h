// Volumes on Windows: a handle is the volume "\\.\X:" opened for read and write with
// shared access; requests go through the SCSI pass-through controls; the lock is the
// volume lock, which the system refuses while files or windows are open on the volume.
#pragma once

#include <mutex>
#include <set>
#include <string>

#include "host/host.h"
#include "host/windows/pass_through_request.h"
#include "host/windows/win32_api.h"

namespace wqx::host::windows_host {

class WindowsVolumes final : public Volumes {
public:
    WindowsVolumes(const Win32Api& api, Diagnostics& diagnostics) : api_(api), diagnostics_(diagnostics) {}
    ~WindowsVolumes() override;

    Handle open(char letter) override;
    bool send(Handle volume, PassThrough& request) override;
    bool send_direct(Handle volume, PassThrough& request) override;
    void flush(Handle volume) override;
    bool lock(Handle volume) override;
    bool unlock(Handle volume) override;
    void close(Handle volume) override;

private:
    bool is_open(Handle volume);
    bool pass_through(Handle volume, PassThrough& request, RequestForm form);
    bool control(Handle volume, DWORD code);
    void report(const PassThrough& request, const std::string& what);

    const Win32Api& api_;
    Diagnostics& diagnostics_;
    std::mutex mutex_;
    std::set<Handle> open_;
};

// "\\.\X:"
std::string volume_path(char letter);
// A short name for a system error code of the pass-through calls ("time-out",
// "no such device", ...), or "error N".
std::string system_error_text(DWORD error);

}  // namespace wqx::host::windows_host
