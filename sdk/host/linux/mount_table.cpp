#include "host/linux/mount_table.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace wqx::host::linux_host {

namespace {

std::string unescape(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // An escape needs three characters after the backslash. For "\040" at i = 0 in a field of
        // size 4, 0 + 3 < 4 holds, the octal digits give 32, a blank, and i moves to 3 before the
        // loop steps on. Anything else is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

std::filesystem::path block_syspath(std::uint32_t major, std::uint32_t minor) {
    std::error_code ec;
    auto p = std::filesystem::canonical("/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor), ec);
    return ec ? std::filesystem::path{} : p;
}

}  // namespace

std::vector<MountEntry> parse_mountinfo(const std::string& text) {
    std::vector<MountEntry> entries;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string id, parent, numbers, root, point;
        // Blanks inside a mount point are escaped, so splitting at white space keeps it whole.
        // Lines with fewer than five fields are skipped.
        if (!(fields >> id >> parent >> numbers >> root >> point)) continue;
        const auto colon = numbers.find(':');
        if (colon == std::string::npos) continue;
        MountEntry e;
        try {
            e.major = static_cast<std::uint32_t>(std::stoul(numbers.substr(0, colon)));
            e.minor = static_cast<std::uint32_t>(std::stoul(numbers.substr(colon + 1)));
        } catch (const std::exception&) {
            continue;
        }
        e.mount_point = unescape(point);
        entries.push_back(std::move(e));
    }
    return entries;
}

std::vector<DiskMount> disk_mounts(const std::vector<MountEntry>& table, const std::filesystem::path& disk,
                                   const BlockSyspath& syspath_of) {
    std::vector<DiskMount> mounts;
    if (disk.empty()) return mounts;
    for (const MountEntry& e : table) {
        if (e.major == 0) continue;  // virtual file systems
        const auto path = syspath_of(e.major, e.minor);
        if (!path.empty() && (path == disk || path.parent_path() == disk))
            mounts.push_back({"/dev/" + path.filename().string(), e.mount_point});
    }
    return mounts;
}

namespace {

std::vector<std::string> points_of(std::vector<DiskMount> mounts) {
    std::vector<std::string> points;
    for (DiskMount& m : mounts) points.push_back(std::move(m.mount_point));
    return points;
}

}  // namespace

std::vector<std::string> mounts_on_disk(const std::vector<MountEntry>& table, const std::filesystem::path& disk,
                                        const BlockSyspath& syspath_of) {
    return points_of(disk_mounts(table, disk, syspath_of));
}

std::vector<DiskMount> disk_mounts_of(std::uint32_t major, std::uint32_t minor) {
    std::ifstream in("/proc/self/mountinfo");
    std::stringstream text;
    text << in.rdbuf();
    return disk_mounts(parse_mountinfo(text.str()), block_syspath(major, minor), block_syspath);
}

std::vector<std::string> mounts_of_disk(std::uint32_t major, std::uint32_t minor) {
    return points_of(disk_mounts_of(major, minor));
}

}  // namespace wqx::host::linux_host
