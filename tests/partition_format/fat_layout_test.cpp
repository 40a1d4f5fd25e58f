#include "partition/fat_layout.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string_view>

namespace wqx::partition {
namespace {

constexpr std::uint32_t kT = 32;

// ---------------------------------------------------------------------------
// Chosen runs: the base layout where it is valid, the corrected one where not.

struct LayoutCase {
    const char* name;
    std::uint32_t n;
    FatType type;
    std::uint32_t spc, fat, reserved, data_start, clusters;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name << " N=" << c.n; }

class LayoutTable : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTable, GivesTheLayout) {
    const LayoutCase& c = GetParam();
    const std::optional<FatLayout> l = ComputeFatLayout(0, c.n, kT, "");
    ASSERT_TRUE(l.has_value());
    EXPECT_EQ(l->type, c.type);
    EXPECT_EQ(l->partition_length, c.n - kT);
    EXPECT_EQ(l->sectors_per_cluster, c.spc);
    EXPECT_EQ(l->fat_sectors, c.fat);
    EXPECT_EQ(l->reserved_sectors, c.reserved);
    EXPECT_EQ(l->data_start, c.data_start);
    EXPECT_EQ(l->cluster_count, c.clusters);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, LayoutTable,
    ::testing::Values(
        LayoutCase{"smallest accepted run: one cluster", 73, FatType::Fat12, 1, 1, 6, 40, 1},
        LayoutCase{"largest FAT12 partition", 32712, FatType::Fat12, 8, 12, 8, 64, 4077},
        LayoutCase{"smallest FAT16 partition", 32713, FatType::Fat16, 1, 128, 8, 296, 32385},
        LayoutCase{"F mod 4 = 1", 33032, FatType::Fat16, 1, 129, 6, 296, 32704},
        LayoutCase{"F mod 4 = 2", 33312, FatType::Fat16, 1, 130, 4, 296, 32984},
        LayoutCase{"F mod 4 = 3", 33568, FatType::Fat16, 1, 131, 2, 296, 33240},
        LayoutCase{"P = 65,535", 65567, FatType::Fat16, 1, 256, 8, 552, 64983},
        LayoutCase{"P = 65,536", 65568, FatType::Fat16, 2, 128, 8, 296, 32620},
        LayoutCase{"100,000 sectors", 100000, FatType::Fat16, 2, 196, 8, 432, 49768},
        LayoutCase{"last FAT16 run with the base R", 4194183, FatType::Fat16, 64, 256, 8, 552, 65524},
        LayoutCase{"FAT16 over 65,524 clusters: R grows", 4194184, FatType::Fat16, 64, 256, 16, 560, 65524},
        LayoutCase{"2 GiB: FAT16, R grows most", 4194304, FatType::Fat16, 64, 256, 136, 680, 65524},
        LayoutCase{"FAT32 under 65,525 clusters: 32 per cluster", 4194305, FatType::Fat32, 32, 1024, 32, 2080, 131006},
        LayoutCase{"last run at 32 per cluster", 4194687, FatType::Fat32, 32, 1024, 32, 2080, 131017},
        LayoutCase{"first run at 64 per cluster", 4194688, FatType::Fat32, 64, 512, 32, 1056, 65525},
        LayoutCase{"FAT one entry short: F grows", 4195328, FatType::Fat32, 64, 513, 38, 1064, 65534},
        LayoutCase{"sizing alternates: the larger F", 4195424, FatType::Fat32, 64, 513, 38, 1064, 65536},
        LayoutCase{"FAT32 F mod 4 = 0", 8023000, FatType::Fat32, 64, 980, 32, 1992, 125327},
        LayoutCase{"FAT32 F mod 4 = 1", 8000000, FatType::Fat32, 64, 977, 38, 1992, 124968},
        LayoutCase{"FAT32 F mod 4 = 2", 8006000, FatType::Fat32, 64, 978, 36, 1992, 125062},
        LayoutCase{"FAT32 F mod 4 = 3", 8014000, FatType::Fat32, 64, 979, 34, 1992, 125187},
        LayoutCase{"32 GiB: F grows", 67108864, FatType::Fat32, 64, 8191, 34, 16416, 1048319},
        LayoutCase{"64 GiB: F grows", 134217728, FatType::Fat32, 64, 16381, 38, 32800, 2096639}));

// ---------------------------------------------------------------------------
// Runs that cannot hold a volume.

struct RefusedCase {
    const char* name;
    std::uint32_t start, n, t;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class Refused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(Refused, GivesNoLayout) {
    const RefusedCase& c = GetParam();
    EXPECT_FALSE(ComputeFatLayout(c.start, c.n, c.t, "").has_value());
}

INSTANTIATE_TEST_SUITE_P(Runs, Refused,
                         ::testing::Values(RefusedCase{"empty run", 0, 0, kT},
                                           RefusedCase{"run of T sectors", 0, kT, kT},
                                           RefusedCase{"only the MBR track and one sector", 0, kT + 1, kT},
                                           RefusedCase{"no room for a data cluster", 0, 72, kT},
                                           RefusedCase{"T of 0", 0, 100000, 0},
                                           RefusedCase{"T beyond the CHS field", 0, 100000, 64},
                                           RefusedCase{"run past the last sector", 0xFFFFFFFFU - 100000, 100002, kT},
                                           RefusedCase{"largest run from a non-zero start", 2, 0xFFFFFFFFU, kT}));

TEST(Layout, RunEndingAtTheLastSectorIsAccepted) {
    const auto l = ComputeFatLayout(0xFFFFFFFFU - 99999, 100000, kT, "");
    ASSERT_TRUE(l.has_value());
    EXPECT_EQ(l->PartitionStart(), 0xFFFFFFFFU - 99999 + kT);
    EXPECT_TRUE(ComputeFatLayout(1, 0xFFFFFFFFU, kT, "").has_value());
}

// ---------------------------------------------------------------------------
// The variable bytes of the partition entry.

struct MbrCase {
    std::uint32_t n, t;
    MbrEntryFields expected;
};

class MbrEntry : public ::testing::TestWithParam<MbrCase> {};

TEST_P(MbrEntry, Fields) {
    const MbrCase& c = GetParam();
    const auto l = ComputeFatLayout(0, c.n, c.t, "");
    ASSERT_TRUE(l.has_value());
    EXPECT_EQ(l->mbr.type, c.expected.type);
    EXPECT_EQ(l->mbr.end_head, c.expected.end_head);
    EXPECT_EQ(l->mbr.end_sector, c.expected.end_sector);
    EXPECT_EQ(l->mbr.end_cylinder, c.expected.end_cylinder);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, MbrEntry,
    ::testing::Values(MbrCase{32712, kT, {0x04, 16, 32, 63}},                   // FAT12 under 32 MiB: type 0x04 too
                      MbrCase{65567, kT, {0x04, 16, 32, 128}},                  // P = 65,535
                      MbrCase{65568, kT, {0x06, 16, 32, 128}},                  // P = 65,536
                      MbrCase{0x300 * 512 + 5 * 512, kT, {0x06, 16, 0xE0, 5}},  // cylinder bits 8-9 in the sector byte
                      MbrCase{4194304, kT, {0x06, 16, 32, 0}},            // cylinder 8,192 keeps only its low 10 bits
                      MbrCase{100000, 63, {0x06, 16, 63, 99}},            // C = 100,000 / 1,008 = 99
                      MbrCase{8000000, kT, {0x0C, 0xED, 32, 249}},        // 8,000,000 / 7,968 + 1 = 1,005
                      MbrCase{0xFFFFFFFFU, kT, {0x0C, 0x94, 32, 249}}));  // 539,028 keeps its low byte

// ---------------------------------------------------------------------------
// Volume label.

// The label as stored (11 bytes, space-padded, upper case), or refused with no layout.
struct LabelCase {
    std::string_view label;
    const char* stored;  // nullptr: refused
};

void PrintTo(const LabelCase& c, std::ostream* os) { *os << '"' << c.label << '"'; }

class Label : public ::testing::TestWithParam<LabelCase> {};

TEST_P(Label, StoredSpacePaddedOrRefused) {
    const LabelCase& c = GetParam();
    const auto l = ComputeFatLayout(0, 100000, kT, c.label);
    if (c.stored == nullptr) {
        EXPECT_FALSE(l.has_value());
        return;
    }
    ASSERT_TRUE(l.has_value());
    EXPECT_EQ(std::string(l->label.begin(), l->label.end()), c.stored);
    EXPECT_EQ(l->has_label, std::string_view(c.stored) != "NO NAME    ");
}

INSTANTIATE_TEST_SUITE_P(Labels, Label,
                         ::testing::Values(LabelCase{"", "NO NAME    "}, LabelCase{"DATA", "DATA       "},
                                           LabelCase{"data 2", "DATA 2     "}, LabelCase{"ELEVENCHARS", "ELEVENCHARS"},
                                           LabelCase{"A~!#$%&'()-", "A~!#$%&'()-"},
                                           LabelCase{std::string_view("AB\0CD", 5), "AB         "},
                                           LabelCase{"TWELVECHARS!", nullptr}, LabelCase{" LEADING", nullptr},
                                           LabelCase{"A.B", nullptr}, LabelCase{"A/B", nullptr},
                                           LabelCase{"TAB\t", nullptr}, LabelCase{"\xC4PFEL", nullptr}));

// ---------------------------------------------------------------------------
// Every run length: the volume is valid for the type it declares, and wherever the
// base rules already give a valid volume, that volume is the one chosen.

// The base rules, before any correction; nothing when their FAT32 sizing never settles.
std::optional<FatLayout> BaseLayout(std::uint32_t n) {
    auto ceil_div = [](std::uint32_t a, std::uint32_t b) { return (a + b - 1) / b; };
    FatLayout l;
    l.run_length = n;
    l.partition_length = n - kT;
    const std::uint32_t p = l.partition_length;
    if (n > 4194304) {
        l.type = FatType::Fat32;
        l.sectors_per_cluster = 64;
        std::uint32_t clusters = p / 64;
        std::uint32_t fat = ceil_div(clusters, 128);
        for (int round = 0;; ++round) {
            const std::uint32_t left = (p - 2 * fat) / 64;
            if (left == clusters) break;
            if (round == 100) return std::nullopt;
            clusters = left;
            fat = ceil_div(clusters, 128);
        }
        l.fat_sectors = fat;
        l.reserved_sectors = 32 + std::array<std::uint32_t, 4>{0, 6, 4, 2}[fat % 4];
    } else {
        const std::uint32_t k = p / 2;
        std::uint32_t spc = k < 32768     ? 1
                            : k < 65536   ? 2
                            : k < 131072  ? 4
                            : k < 262144  ? 8
                            : k < 524288  ? 16
                            : k < 1048576 ? 32
                                          : 64;
        if (p <= 32680) {
            l.type = FatType::Fat12;
            while (p / spc > 4085) spc *= 2;
            l.fat_sectors = ceil_div(p / spc, 341);
        } else {
            l.type = FatType::Fat16;
            l.fat_sectors = ceil_div(p / spc, 256);
        }
        l.sectors_per_cluster = spc;
        l.root_dir_sectors = 32;
        l.reserved_sectors = 8 - 2 * (l.fat_sectors % 4);
    }
    l.data_start = l.reserved_sectors + 2 * l.fat_sectors + l.root_dir_sectors;
    if (l.data_start >= p) return std::nullopt;
    l.cluster_count = (p - l.data_start) / l.sectors_per_cluster;
    return l;
}

// Null when the layout is a valid volume of its type, else what is wrong with it.
const char* Fault(const FatLayout& l) {
    const std::uint32_t p = l.partition_length;
    if (p != l.run_length - kT) return "partition length";
    if ((l.type == FatType::Fat32) != (l.run_length > kFat32DispatchSectors)) return "writer";
    if (l.data_start != l.reserved_sectors + 2 * l.fat_sectors + l.root_dir_sectors) return "data start";
    if (l.data_start % 8 != 0) return "data area not aligned";
    if (l.reserved_sectors == 0 || (l.type == FatType::Fat32 && l.reserved_sectors < 32)) return "reserved";
    if (l.data_start >= p || (p - l.data_start) / l.sectors_per_cluster != l.cluster_count) return "cluster count";
    const std::uint64_t entries = std::uint64_t{l.fat_sectors} * 512 * 8 / static_cast<unsigned>(l.type);
    if (std::uint64_t{l.cluster_count} + 2 > entries) return "FAT too small";
    switch (l.type) {
    case FatType::Fat12:
        if (l.cluster_count < 1 || l.cluster_count > 4084) return "FAT12 cluster count";
        break;
    case FatType::Fat16:
        if (l.cluster_count < 4085 || l.cluster_count > 65524) return "FAT16 cluster count";
        break;
    case FatType::Fat32:
        if (l.cluster_count < 65525) return "FAT32 cluster count";
        break;
    }
    return nullptr;
}

bool SameLayout(const FatLayout& a, const FatLayout& b) {
    return a.type == b.type && a.sectors_per_cluster == b.sectors_per_cluster && a.fat_sectors == b.fat_sectors &&
           a.reserved_sectors == b.reserved_sectors && a.cluster_count == b.cluster_count;
}

// Checks every run length of [first, last]; counts the runs whose layout was corrected.
// Plain conditions in the loop: millions of runs, and the first fault ends the sweep.
void SweepRuns(std::uint32_t first, std::uint32_t last, std::uint32_t& corrected) {
    for (std::uint64_t n = first; n <= last; ++n) {
        const auto run = static_cast<std::uint32_t>(n);
        const std::optional<FatLayout> l = ComputeFatLayout(0, run, kT, "");
        if (!l) {
            if (run > 72) FAIL() << "refused run " << run;
            continue;
        }
        if (const char* fault = Fault(*l)) FAIL() << fault << " at run " << run;
        const std::optional<FatLayout> base = BaseLayout(run);
        if (base && Fault(*base) == nullptr) {
            if (!SameLayout(*l, *base)) FAIL() << "valid base layout replaced at run " << run;
        } else {
            ++corrected;
        }
    }
}

TEST(LayoutSweep, EveryFat1216RunIsValidAndOnlyTheTopRangeIsCorrected) {
    std::uint32_t corrected = 0;
    SweepRuns(kT + 1, kFat32DispatchSectors, corrected);
    EXPECT_EQ(corrected, 4194304U - 4194184U + 1);
}

TEST(LayoutSweep, Fat32RunsAreValid) {
    struct Window {
        std::uint32_t first, last;
        std::uint32_t corrected;  // runs whose base layout is invalid or never settles
    };
    // The low range at 32 per cluster, one period of the short-FAT ranges, and windows
    // around 32 GiB, 64 GiB and the end of the address space.
    const Window windows[] = {
        {4194305, 4204000, (4194687 - 4194305 + 1) + (4195425 - 4195328 + 1) + (4203619 - 4203528 + 1)},
        {67100000, 67120000, 0},
        {134200000, 134230000, 0},
        {0xFFFFFFFFU - 20000, 0xFFFFFFFFU, 0},
    };
    for (const Window& w : windows) {
        std::uint32_t corrected = 0;
        SweepRuns(w.first, w.last, corrected);
        if (w.corrected != 0)
            EXPECT_EQ(corrected, w.corrected) << w.first;
        else
            EXPECT_GT(corrected, 0U) << w.first;
    }
}

}  // namespace
}  // namespace wqx::partition
