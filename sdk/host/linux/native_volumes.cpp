#include "host/linux/native_volumes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "host/linux/block_view.h"
#include "host/linux/mount_table.h"

namespace wqx::host::linux_host {

std::string access_problem(const std::string& node, int error) {
    std::string text = "wqx: cannot open " + node + ": " + std::strerror(error);
    if (error == EACCES || error == EPERM)
        text += std::string(" (install the udev rule ") + kUdevRule +
                " and join group plugdev, or log in at the seat, then re-plug the device)";
    else if (error == ENOENT)
        text +=
            " (udev names the node but it is not in this /dev: in a container, pass the device in, "
            "e.g. podman or docker run --device with the node)";
    else if (error == EBUSY)
        text += " (another program holds it exclusively: try again once it has let go)";
    return text;
}

NativeVolumes::NativeVolumes(UnitDirectory& units, Diagnostics& diagnostics, MountsOf mounts_of)
    : units_(units),
      diagnostics_(diagnostics),
      mounts_of_(mounts_of ? std::move(mounts_of) : MountsOf(mounts_of_disk)) {}

NativeVolumes::~NativeVolumes() {
    for (auto& [handle, v] : open_) {
        release_lock(v);
        if (v.sg_fd >= 0) ::close(v.sg_fd);
    }
}

Handle NativeVolumes::open(char letter) {
    auto unit = units_.unit(letter);
    if (unit && !still_current(*unit)) {
        units_.refresh();
        unit = units_.unit(letter);
    }
    if (!unit || unit->sg_node.empty()) return kInvalidHandle;
    // Without O_NONBLOCK the sg driver waits, silently, while another program holds the
    // node exclusively; SG_IO itself still waits for each command.
    const int fd = ::open(unit->sg_node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        operator_notice(access_problem(unit->sg_node, errno));
        return kInvalidHandle;
    }
    std::lock_guard lock(mutex_);
    const Handle h = next_++;
    open_[h] = OpenVolume{std::move(*unit), fd, -1};
    return h;
}

bool NativeVolumes::send(Handle volume, PassThrough& request) { return pass_through(volume, request, Sense::Ask); }

// The direct request asks for no sense data; the flush after it has nothing to do here.
bool NativeVolumes::send_direct(Handle volume, PassThrough& request) {
    // A request marked as buffered is turned down before anything is sent.
    if (request.buffered) return false;
    const bool ok = pass_through(volume, request, Sense::DoNotAsk);
    flush(volume);
    return ok;
}

bool NativeVolumes::pass_through(Handle volume, PassThrough& request, Sense sense) {
    int fd = -1;
    {
        // The mutex covers the lookup and not the command, so a long command does not hold up
        // other handles. The caller must keep the handle open until the command returns.
        std::lock_guard lock(mutex_);
        auto it = open_.find(volume);
        if (it == open_.end()) return false;
        fd = it->second.sg_fd;
    }
    // With direction None a leftover length does no harm, since sg_send() then transfers nothing.
    if (request.length != 0 && request.buffer == nullptr && request.direction != DataDirection::None) return false;
    const SgResult r = sg_send(fd, request, sense);
    // On false, sg_send() has already filled the request's status and sense fields, so the caller
    // can still read why the unit refused.
    if (r.category == SgCategory::Good) return true;
    char op[16];
    std::snprintf(op, sizeof op, "%02X: ", request.cdb[0]);
    diagnostics_.debug_output(std::string("command ") + op + describe(r) + "\r\n");
    return false;
}

// SG_IO completes before it returns: there is nothing left to flush.
void NativeVolumes::flush(Handle) {}

bool NativeVolumes::lock(Handle volume) {
    std::lock_guard lock(mutex_);
    auto it = open_.find(volume);
    if (it == open_.end()) return false;
    OpenVolume& v = it->second;
    if (v.lock_fd >= 0) return true;
    if (v.unit.block_node.empty()) return false;
    const auto mounts = mounts_of_(v.unit.block_major, v.unit.block_minor);
    if (!mounts.empty()) {
        operator_notice("wqx: " + v.unit.block_node + " is mounted on " + mounts.front() +
                        ": unmount it first (or give --unmount)");
        return false;
    }
    // O_EXCL claims the device whatever the access mode; read-only serves CD-ROM units too.
    const int fd = ::open(v.unit.block_node.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
    if (fd < 0) {
        operator_notice(access_problem(v.unit.block_node, errno));
        return false;
    }
    v.lock_fd = fd;
    return true;
}

bool NativeVolumes::release_lock(OpenVolume& v) {
    if (v.lock_fd < 0) return false;
    // What the kernel cached of the unit goes to the device, and the cache is dropped:
    // the commands sent under the lock may have changed what the unit holds, its
    // partition table included, which the kernel then reads again.
    ::fsync(v.lock_fd);
    drop_block_cache(v.lock_fd, v.unit.block_node);
    ::close(v.lock_fd);
    v.lock_fd = -1;
    if (v.unit.scsi_type != kCdRomScsiType) reread_partitions(v.unit.block_node);
    return true;
}

bool NativeVolumes::unlock(Handle volume) {
    std::lock_guard lock(mutex_);
    auto it = open_.find(volume);
    return it != open_.end() && release_lock(it->second);
}

void NativeVolumes::close(Handle volume) {
    std::lock_guard lock(mutex_);
    auto it = open_.find(volume);
    if (it == open_.end()) return;
    release_lock(it->second);
    ::close(it->second.sg_fd);
    open_.erase(it);
}

}  // namespace wqx::host::linux_host
