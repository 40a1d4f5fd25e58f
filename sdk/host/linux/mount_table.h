// Which mounts sit on a disk or one of its partitions (/proc/self/mountinfo).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace wqx::host::linux_host {

struct MountEntry {
    std::uint32_t major = 0, minor = 0;
    std::string mount_point;
};

// Parses mountinfo text; mount points come back unescaped ("\040" is a blank).
std::vector<MountEntry> parse_mountinfo(const std::string& text);

// The sysfs path of a block device number; empty when there is none.
using BlockSyspath = std::function<std::filesystem::path(std::uint32_t major, std::uint32_t minor)>;

// A mount on a disk or one of its partitions: the block device's node and the point.
struct DiskMount {
    std::string node;  // "/dev/sdb1"
    std::string mount_point;
};

// The mounts of `table` that sit on the disk at sysfs path `disk` or on one of its
// partitions (a partition's sysfs directory lies in its disk's).
std::vector<DiskMount> disk_mounts(const std::vector<MountEntry>& table, const std::filesystem::path& disk,
                                   const BlockSyspath& syspath_of);
// Their mount points only.
std::vector<std::string> mounts_on_disk(const std::vector<MountEntry>& table, const std::filesystem::path& disk,
                                        const BlockSyspath& syspath_of);

// The mount points of the block device major:minor and of its partitions, on this machine.
std::vector<std::string> mounts_of_disk(std::uint32_t major, std::uint32_t minor);
std::vector<DiskMount> disk_mounts_of(std::uint32_t major, std::uint32_t minor);

}  // namespace wqx::host::linux_host
