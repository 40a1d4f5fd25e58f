#include "host/linux/mount_table.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace wqx::host::linux_host {

namespace {

std::string unescape(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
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

std::vector<std::string> mounts_on_disk(const std::vector<MountEntry>& table, const std::filesystem::path& disk,
                                        const BlockSyspath& syspath_of) {
    std::vector<std::string> points;
    if (disk.empty()) return points;
    for (const MountEntry& e : table) {
        if (e.major == 0) continue;  // virtual file systems
        const auto path = syspath_of(e.major, e.minor);
        if (!path.empty() && (path == disk || path.parent_path() == disk)) points.push_back(e.mount_point);
    }
    return points;
}

std::vector<std::string> mounts_of_disk(std::uint32_t major, std::uint32_t minor) {
    std::ifstream in("/proc/self/mountinfo");
    std::stringstream text;
    text << in.rdbuf();
    return mounts_on_disk(parse_mountinfo(text.str()), block_syspath(major, minor), block_syspath);
}

}  // namespace wqx::host::linux_host
