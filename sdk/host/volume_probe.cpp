#include "host/volume_probe.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "common/byte_order.h"

namespace wqx::host {

namespace {

constexpr std::size_t kSector = 512;
using Sector = std::array<std::uint8_t, kSector>;

std::uint16_t le16(const Sector& s, std::size_t at) { return common::LoadLe16(&s.at(at + 1) - 1); }
std::uint32_t le32(const Sector& s, std::size_t at) { return common::LoadLe32(&s.at(at + 3) - 3); }

bool has_boot_signature(const Sector& s) { return s[510] == 0x55 && s[511] == 0xAA; }

bool is_power_of_two(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// The BIOS parameter block of a FAT boot sector: a jump at byte 0, a sector size of
// 512 to 4,096 bytes, a power-of-two cluster size, reserved sectors and FATs.
bool plausible_fat_bpb(const Sector& s) {
    const bool jump = s[0] == 0xEB || s[0] == 0xE9 || s[0] == 0xE8;
    const std::uint16_t bytes_per_sector = le16(s, 11);
    return jump && bytes_per_sector >= 512 && bytes_per_sector <= 4096 && is_power_of_two(bytes_per_sector) &&
           is_power_of_two(s[13]) && le16(s, 14) != 0 && s[16] != 0;
}

std::optional<std::string> boot_sector_file_system(const Sector& s) {
    if (!has_boot_signature(s)) return std::nullopt;
    if (std::memcmp(s.data() + 3, "NTFS    ", 8) == 0) return "NTFS";
    if (!plausible_fat_bpb(s)) return std::nullopt;
    // The host tells FAT32 by its BPB: a 16-bit FAT size of 0 and a 32-bit one at 36.
    const std::uint16_t fat_size16 = le16(s, 22);
    if (fat_size16 != 0) return "FAT";
    if (le32(s, 36) != 0) return "FAT32";
    return std::nullopt;
}

// LBA of the first partition of an MBR (the first used entry of the table at 446).
std::optional<std::uint32_t> first_partition(const Sector& s) {
    if (!has_boot_signature(s)) return std::nullopt;
    for (std::size_t entry = 446; entry < 510; entry += 16) {
        const std::uint8_t type = s[entry + 4];
        const std::uint32_t start = le32(s, entry + 8);
        if (type != 0 && start != 0) return start;
    }
    return std::nullopt;
}

std::optional<Sector> read_sector(const ByteSource& unit, std::uint64_t lba) {
    Sector s{};
    if (!unit(lba * kSector, s)) return std::nullopt;
    return s;
}

}  // namespace

std::optional<std::string> disk_file_system(const ByteSource& unit) {
    const auto first = read_sector(unit, 0);
    if (!first) return std::nullopt;
    if (auto name = boot_sector_file_system(*first)) return name;
    const auto start = first_partition(*first);
    if (!start) return std::nullopt;
    const auto boot = read_sector(unit, *start);
    return boot ? boot_sector_file_system(*boot) : std::nullopt;
}

std::optional<std::string> cdrom_file_system(const ByteSource& unit) {
    // The first volume descriptor sits in 2,048-byte block 16; "CD001" follows its type byte.
    std::array<std::uint8_t, 6> id{};
    if (!unit(16 * 2048, id)) return std::nullopt;
    if (std::memcmp(id.data() + 1, "CD001", 5) == 0) return "CDFS";
    return std::nullopt;
}

}  // namespace wqx::host
