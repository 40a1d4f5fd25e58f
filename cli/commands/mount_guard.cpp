#include "commands/mount_guard.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

#include "errors.h"
#include "host/linux/native_host.h"

namespace wqx::cli {

void require_unmounted(Context& ctx, char letter) {
    if (!ctx.options().bench.empty()) return;
    for (const std::string& point : host::native_device_mounts(letter)) {
        if (!ctx.options().unmount)
            throw failed("a unit of the device on " + std::string(1, letter) + ": is mounted on " + point +
                         ": unmount it first, or give --unmount");
        if (::umount2(point.c_str(), 0) != 0)
            throw failed("cannot unmount " + point + ": " + std::strerror(errno));
        ctx.out().note("unmounted " + point);
    }
}

}  // namespace wqx::cli
