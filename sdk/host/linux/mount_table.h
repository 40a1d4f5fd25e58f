// Which mounts sit on a disk or one of its partitions (/proc/self/mountinfo).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wqx::host::linux_host {

struct MountEntry {
    std::uint32_t major = 0, minor = 0;
    std::string mount_point;
};

// Parses mountinfo text; mount points come back unescaped ("\040" is a blank).
std::vector<MountEntry> parse_mountinfo(const std::string& text);

// The mount points of the block device major:minor and of its partitions.
std::vector<std::string> mounts_of_disk(std::uint32_t major, std::uint32_t minor);

}  // namespace wqx::host::linux_host
