#include "host/linux/native_device_locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "host/device_holds.h"
#include "host/device_key.h"
#include "host/linux/native_host.h"

namespace wqx::host::linux_host {

namespace {

class HeldFlock final : public HeldLock {
public:
    explicit HeldFlock(int fd) : fd_(fd) {}
    ~HeldFlock() override { ::close(fd_); }
    HeldFlock(const HeldFlock&) = delete;
    HeldFlock& operator=(const HeldFlock&) = delete;

private:
    int fd_;
};

// $XDG_RUNTIME_DIR/wqx (the user's own, cleared at logout), else the data folder.
std::filesystem::path lock_dir() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::filesystem::path dir = runtime && *runtime ? std::filesystem::path(runtime) / "wqx"
                                                    : std::filesystem::path(native_data_dir()) / "locks";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
}

// Only another holder makes a caller wait: where no lock file can be kept (a read-only
// or missing folder), the caller goes on as a host without locks would, and is told once.
std::unique_ptr<HeldLock> try_flock(const std::string& file) {
    int fd = -1;
    do {
        fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        operator_notice("cannot keep the device lock " + file + ": " + std::strerror(errno) +
                        "; other programs on this device are not kept out");
        return std::make_unique<HeldLock>();
    }
    int rc = 0;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const bool held_elsewhere = errno == EWOULDBLOCK;
        ::close(fd);
        if (held_elsewhere) return nullptr;
        return std::make_unique<HeldLock>();
    }
    return std::make_unique<HeldFlock>(fd);
}

}  // namespace

std::string device_lock_name(const NativeUnit& unit) {
    return device_key(unit.usb_port, unit.serial) + ".lock";
}

std::unique_ptr<DeviceLocks> make_native_device_locks(UnitDirectory& units) {
    auto key_of = [&units](char letter) {
        const std::optional<NativeUnit> unit = units.unit(letter);
        return unit ? (lock_dir() / device_lock_name(*unit)).string() : std::string();
    };
    return std::make_unique<DeviceHolds>(key_of, try_flock);
}

}  // namespace wqx::host::linux_host
