#include "commands/partition_layout.h"

#include <cstdio>
#include <cstring>

#include "wqx/access.h"
#include "wqx/partition.h"

namespace wqx::cli {

namespace {

// A megabyte is 2048 sectors of 512 bytes. Dividing as double keeps the fraction: 81920 sectors
// give "40.00" and 1000 give "0.49".
std::string megabytes(std::uint32_t sectors) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(sectors) / 2048.0);
    return text;
}

std::string sectors_text(std::uint32_t sectors) {
    return std::to_string(sectors) + " sectors (" + megabytes(sectors) + " MB)";
}

// A region of a mode, as the host is going to see it.
struct ModeRegion {
    const char* name;
    std::uint32_t PartitionLayout::*size;
    bool cdrom;  // an image goes there; it is not formatted
};

constexpr ModeRegion kPublic{"the public region", &PartitionLayout::public_size, false};
constexpr ModeRegion kSecurity{"the security region", &PartitionLayout::security_size, false};
// Shares independent_size with kIndependent below; the mode decides whether that space is a CD-ROM
// unit or a disk, and only the disk is checked for a FAT volume.
constexpr ModeRegion kCdrom{"the CD-ROM unit", &PartitionLayout::independent_size, true};
constexpr ModeRegion kIndependent{"the independent disk", &PartitionLayout::independent_size, false};

// The order of the regions is the order of the warnings. A mode not listed here has no regions and
// so gives no warnings.
std::vector<ModeRegion> regions_of(int mode) {
    switch (mode) {
    case WQX_MODE_PUBLIC_ONLY:
        return {kPublic};
    case WQX_MODE_PUBLIC_SECURITY:
        return {kPublic, kSecurity};
    case WQX_MODE_CDROM_PUBLIC:
        return {kCdrom, kPublic};
    case WQX_MODE_PUBLIC_PUBLIC_SECURITY:
        return {kIndependent, kPublic, kSecurity};
    case WQX_MODE_CDROM_PUBLIC_SECURITY:
        return {kCdrom, kPublic, kSecurity};
    case WQX_MODE_CDROM_ONLY:
        return {kCdrom};
    default:
        return {};
    }
}

// The CD-ROM unit shows only whole 2,048-byte blocks.
constexpr std::uint32_t kCdromBlockSectors = WQX_CDROM_BLOCK_SIZE / 512;

}  // namespace

PartitionLayout read_layout(char letter) {
    PartitionLayout l;
    l.mode = GetDiskCurrentMode(&l.total, &l.public_size, &l.security_size, &l.independent_size, &l.reserved,
                                &l.write_protect, letter);
    return l;
}

std::string device_serial(char letter) {
    WqxDiskIdentity id{};
    GetDiskIdentity(letter, &id);
    return {id.Serial, strnlen(id.Serial, sizeof id.Serial)};
}

PartitionLayout layout_after_change(char letter, const std::string& serial) {
    PartitionLayout layout = read_layout(letter);
    if (layout.total != 0) return layout;
    char letters[26] = {};
    const int n = GetSysInfo(letters, nullptr, nullptr);
    // A negative count skips the loop. The letter already tried is passed over, and the search
    // stops at the first letter with the same serial whose layout has a nonzero total.
    for (int i = 0; i < n && layout.total == 0; ++i) {
        if (letters[i] != letter && device_serial(letters[i]) == serial) layout = read_layout(letters[i]);
    }
    return layout;
}

nlohmann::json layout_document(const PartitionLayout& l) {
    const char* text = GetPartitionModeText(l.mode);
    const nlohmann::json sizes{{"total", l.total},
                               {"public", l.public_size},
                               {"security", l.security_size},
                               {"independent", l.independent_size},
                               {"reserved", l.reserved}};
    return {{"mode", l.mode}, {"mode_text", text != nullptr ? text : ""}, {"sizes", sizes}};
}

std::vector<std::string> size_lines(const PartitionLayout& l) {
    const std::pair<const char*, std::uint32_t> sizes[] = {{"total", l.total},
                                                           {"public", l.public_size},
                                                           {"security", l.security_size},
                                                           {"independent", l.independent_size},
                                                           {"reserved", l.reserved}};
    std::vector<std::string> lines;
    for (const auto& [name, value] : sizes)
        lines.push_back(std::string(name) + ": " + sectors_text(value));
    return lines;
}

std::vector<std::string> changed_sizes(const PartitionLayout& requested, const PartitionLayout& applied) {
    std::vector<std::string> texts;
    for (const ModeRegion& r : regions_of(applied.mode)) {
        const std::uint32_t asked = requested.*r.size, got = applied.*r.size;
        if (asked == 0 || asked == got) continue;
        texts.push_back(std::string(r.name) + ": requested " + sectors_text(asked) + ", applied " + sectors_text(got));
    }
    return texts;
}

std::vector<std::string> unusable_regions(const PartitionLayout& layout) {
    std::vector<std::string> texts;
    for (const ModeRegion& r : regions_of(layout.mode)) {
        const std::uint32_t sectors = layout.*r.size;
        const std::string name = r.name;
        // A CD-ROM unit below one whole block counts as empty: with 4 sectors to a block, 3
        // sectors are "empty" there. A disk region of 3 sectors goes on to the FAT check instead.
        if (sectors == 0 || (r.cdrom && sectors < kCdromBlockSectors)) {
            texts.push_back(name + " is empty");
        } else if (!r.cdrom && RunHoldsFatVolume(sectors) == 0) {
            texts.push_back(name + " (" + std::to_string(sectors) +
                            " sectors) is too small for a volume and was left unformatted");
        }
    }
    return texts;
}

}  // namespace wqx::cli
