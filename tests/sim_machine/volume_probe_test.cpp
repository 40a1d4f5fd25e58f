// File-system recognition on hand-made sectors: what makes a boot sector count.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "host/volume_probe.h"

namespace wqx::host {
namespace {

// A unit of 4 MiB in memory.
class MemoryUnit {
public:
    MemoryUnit() : bytes_(4u << 20) {}
    std::uint8_t* sector(std::uint64_t lba) { return bytes_.data() + lba * 512; }
    ByteSource source() {
        return [this](std::uint64_t offset, std::span<std::uint8_t> out) {
            if (offset + out.size() > bytes_.size()) return false;
            std::memcpy(out.data(), bytes_.data() + offset, out.size());
            return true;
        };
    }

private:
    std::vector<std::uint8_t> bytes_;
};

void put16(std::uint8_t* s, std::size_t at, std::uint16_t v) {
    s[at] = static_cast<std::uint8_t>(v);
    s[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::uint8_t* s, std::size_t at, std::uint32_t v) {
    put16(s, at, static_cast<std::uint16_t>(v));
    put16(s, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// A FAT boot sector: FAT16 form, or FAT32 form (16-bit FAT size 0, 32-bit one at 36).
void fat_boot_sector(std::uint8_t* s, bool fat32) {
    s[0] = 0xEB;
    s[1] = 0x3C;
    s[2] = 0x90;
    put16(s, 11, 512);
    s[13] = 4;
    put16(s, 14, fat32 ? 32 : 1);
    s[16] = 2;
    put16(s, 17, fat32 ? 0 : 512);
    put16(s, 22, fat32 ? 0 : 32);
    put32(s, 32, 8192);
    if (fat32) put32(s, 36, 64);
    s[510] = 0x55;
    s[511] = 0xAA;
}

struct ProbeCase {
    const char* name;
    std::function<void(MemoryUnit&)> make;
    std::optional<std::string> expected;
};

class DiskProbeTest : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(DiskProbeTest, NamesTheFileSystem) {
    MemoryUnit unit;
    GetParam().make(unit);
    EXPECT_EQ(disk_file_system(unit.source()), GetParam().expected);
}

void mbr(MemoryUnit& u, std::size_t entry, std::uint8_t type, std::uint32_t start) {
    std::uint8_t* s = u.sector(0);
    s[446 + 16 * entry + 4] = type;
    put32(s, 446 + 16 * entry + 8, start);
    s[510] = 0x55;
    s[511] = 0xAA;
}

INSTANTIATE_TEST_SUITE_P(
    BootSectors, DiskProbeTest,
    ::testing::Values(ProbeCase{"blank", [](MemoryUnit&) {}, std::nullopt},
                      ProbeCase{"fat16", [](MemoryUnit& u) { fat_boot_sector(u.sector(0), false); }, "FAT"},
                      ProbeCase{"fat32", [](MemoryUnit& u) { fat_boot_sector(u.sector(0), true); }, "FAT32"},
                      ProbeCase{"no_signature",
                                [](MemoryUnit& u) {
                                    fat_boot_sector(u.sector(0), true);
                                    u.sector(0)[511] = 0;
                                },
                                std::nullopt},
                      ProbeCase{"odd_sector_size",
                                [](MemoryUnit& u) {
                                    fat_boot_sector(u.sector(0), false);
                                    put16(u.sector(0), 11, 500);
                                },
                                std::nullopt},
                      ProbeCase{"no_fat_size",
                                [](MemoryUnit& u) {
                                    fat_boot_sector(u.sector(0), true);
                                    put32(u.sector(0), 36, 0);
                                },
                                std::nullopt},
                      ProbeCase{"ntfs",
                                [](MemoryUnit& u) {
                                    std::memcpy(u.sector(0) + 3, "NTFS    ", 8);
                                    u.sector(0)[510] = 0x55;
                                    u.sector(0)[511] = 0xAA;
                                },
                                "NTFS"},
                      ProbeCase{"mbr_first_partition",
                                [](MemoryUnit& u) {
                                    mbr(u, 0, 0x0C, 63);
                                    fat_boot_sector(u.sector(63), true);
                                },
                                "FAT32"},
                      ProbeCase{"mbr_first_used_entry",
                                [](MemoryUnit& u) {
                                    mbr(u, 1, 0x06, 100);
                                    fat_boot_sector(u.sector(100), false);
                                },
                                "FAT"},
                      ProbeCase{"mbr_blank_partition", [](MemoryUnit& u) { mbr(u, 0, 0x0C, 63); }, std::nullopt},
                      ProbeCase{"mbr_partition_past_the_end", [](MemoryUnit& u) { mbr(u, 0, 0x0C, 0x00FFFFFF); },
                                std::nullopt}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(CdromProbeTest, NeedsTheIdentifierInBlockSixteen) {
    MemoryUnit unit;
    EXPECT_EQ(cdrom_file_system(unit.source()), std::nullopt);
    std::memcpy(unit.sector(4 * 16) + 1, "CD001", 5);
    EXPECT_EQ(cdrom_file_system(unit.source()), "CDFS");
}

}  // namespace
}  // namespace wqx::host
