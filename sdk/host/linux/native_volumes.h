// Volumes on Linux: a handle is the unit's sg node opened read-write; pass-through
// requests go through SG_IO; the lock holds the block device open exclusively.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/linux/sg_transport.h"
#include "host/linux/unit_directory.h"

namespace wqx::host::linux_host {

// The udev rule that gives the operator access to the nodes.
inline constexpr const char* kUdevRule = "70-wqx.rules";

class NativeVolumes final : public Volumes {
public:
    // Where the block device major:minor and its partitions are mounted.
    using MountsOf = std::function<std::vector<std::string>(std::uint32_t major, std::uint32_t minor)>;

    // `mounts_of` is this machine's mount table unless a test gives its own.
    NativeVolumes(UnitDirectory& units, Diagnostics& diagnostics, MountsOf mounts_of = {});
    ~NativeVolumes() override;

    Handle open(char letter) override;
    bool send(Handle volume, PassThrough& request) override;
    bool send_direct(Handle volume, PassThrough& request) override;
    void flush(Handle volume) override;
    bool lock(Handle volume) override;
    bool unlock(Handle volume) override;
    void close(Handle volume) override;

private:
    struct OpenVolume {
        NativeUnit unit;
        int sg_fd = -1;
        int lock_fd = -1;  // the block device, held with O_EXCL while locked
    };
    bool release_lock(OpenVolume& v);
    bool pass_through(Handle volume, PassThrough& request, Sense sense);

    UnitDirectory& units_;
    Diagnostics& diagnostics_;
    MountsOf mounts_of_;
    std::mutex mutex_;
    std::map<Handle, OpenVolume> open_;
    Handle next_ = 0x100;
};

// The text for a node the process may not open: the node, the reason and the rule.
std::string access_problem(const std::string& node, int error);

}  // namespace wqx::host::linux_host
