#include "host/linux/block_view.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/linux/unit_directory.h"

namespace wqx::host::linux_host {

namespace {

bool needs_privilege(int error) { return error == EACCES || error == EPERM; }

// A write-open closed again: udevd's watch on the node re-reads the table as root.
// Without udevd running nobody would hear it.
bool ask_udevd(const std::string& node) {
    if (::access("/run/udev/control", F_OK) != 0) return false;
    const int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace

bool drop_block_cache(int fd, const std::string& node) {
    if (::ioctl(fd, BLKFLSBUF, 0) == 0) return true;
    const int flush_error = errno;
    const int advice = ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    if (advice == 0) return true;
    operator_notice("wqx: the kernel's cache of " + node + " may still hold its old contents (" +
                    std::strerror(needs_privilege(flush_error) ? advice : flush_error) +
                    "): run blockdev --flushbufs " + node + " as root before reading it");
    return false;
}

bool reread_partitions(const std::string& node) {
    const int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const int done = ::ioctl(fd, BLKRRPART, 0);
    const int error = errno;
    ::close(fd);
    if (done == 0) return true;
    if (error == EINVAL) return true;  // a disk without partitions (a CD-ROM unit)
    if (needs_privilege(error) && ask_udevd(node)) return true;
    operator_notice("wqx: the kernel has not read the new partition table of " + node + " (" + std::strerror(error) +
                    "): run blockdev --rereadpt " + node + " as root, or re-plug the device");
    return false;
}

}  // namespace wqx::host::linux_host
