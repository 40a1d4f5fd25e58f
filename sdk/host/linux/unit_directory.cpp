#include "host/linux/unit_directory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>

#include "host/linux/system_libraries.h"

namespace wqx::host::linux_host {

UnitDirectory::UnitDirectory() : udev_(udev_calls().udev_new()) {}
UnitDirectory::~UnitDirectory() {
    if (udev_) udev_calls().udev_unref(udev_);
}

namespace {
constexpr auto kListingLife = std::chrono::milliseconds(500);
}  // namespace

std::vector<NativeUnit> UnitDirectory::units() {
    std::lock_guard lock(mutex_);
    if (!udev_) return {};
    const auto now = std::chrono::steady_clock::now();
    // A steady clock keeps the age right when the wall clock is set. A listing taken at 0 ms still
    // serves a call at 499 ms and is replaced at 500 ms.
    if (!listing_ || now - taken_ >= kListingLife) {
        listing_ = discover_units(udev_);
        taken_ = now;
    }
    return *listing_;
}

void UnitDirectory::refresh() {
    std::lock_guard lock(mutex_);
    listing_.reset();
}

bool still_current(const NativeUnit& unit) {
    if (unit.sg_node.empty()) return false;
    const std::string name = std::filesystem::path(unit.sg_node).filename();
    std::error_code ec;
    // canonical() resolves the link to a real path that can be compared with scsi_syspath; a
    // vanished node sets ec and counts as not current instead of throwing.
    const auto device = std::filesystem::canonical("/sys/class/scsi_generic/" + name + "/device", ec);
    return !ec && device == std::filesystem::path(unit.scsi_syspath);
}

std::optional<NativeUnit> UnitDirectory::unit(char letter) {
    const char wanted = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    for (NativeUnit& u : units())
        if (u.letter == wanted) return std::move(u);
    return std::nullopt;
}

std::vector<NativeUnit> UnitDirectory::units_of(const std::string& usb_syspath) {
    std::vector<NativeUnit> found;
    for (NativeUnit& u : units())
        if (u.usb_syspath == usb_syspath) found.push_back(std::move(u));
    return found;
}

std::vector<UsbDevice> UnitDirectory::usb_devices() {
    std::lock_guard lock(mutex_);
    if (!udev_) return {};
    return scan_usb_devices(udev_);
}

bool write_sysfs(const std::string& path, const std::string& value) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const ssize_t n = ::write(fd, value.data(), value.size());
    const int saved = errno;
    ::close(fd);
    // close() may overwrite errno, so the value left by write() is put back for the caller.
    errno = saved;
    return n == static_cast<ssize_t>(value.size());
}

std::string read_sysfs(const std::string& path) {
    std::ifstream in(path);
    std::string value;
    std::getline(in, value);
    return value;
}

void operator_notice(const std::string& text) {
    static std::mutex mutex;
    static std::set<std::string> shown;
    std::lock_guard lock(mutex);
    if (shown.insert(text).second) std::cerr << text << '\n';
}

}  // namespace wqx::host::linux_host
