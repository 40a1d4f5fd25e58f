/*
 * Checks the sectors the partition formatter builds in memory, byte by byte and without a unit.
 * Most tests turn a run of n sectors into a layout through LayoutOf, hand it to the builder that
 * fits its FAT type and compare the result as hex text with expected bytes, while ZeroBetween and
 * HasBootMark cover what lies around them. The run sizes are picked to give FAT12, FAT16 and FAT32
 * volumes. FSInfo, the second FAT32 boot sector and the first FAT sector are built without a
 * layout.
 */
#include "partition/fat_sectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "partition/fat_boot_code.h"

namespace wqx::partition {
namespace {

// The run starts at sector 0, so the partition starts at sector t. A size without a layout throws,
// which fails the test instead of reading an empty result.
FatLayout LayoutOf(std::uint32_t n, std::uint32_t t = 32, std::string_view label = "") {
    const auto l = ComputeFatLayout(0, n, t, label);
    if (!l) throw std::runtime_error("no layout");
    return *l;
}

// "EB 3C 90 ..." for bytes [from, from + count).
std::string Hex(const Sector& s, std::size_t from, std::size_t count) {
    std::string out;
    char byte[4];
    for (std::size_t i = from; i < from + count; ++i) {
        std::snprintf(byte, sizeof byte, "%02X", s[i]);
        // The space goes before each byte but the first, so the text ends without a blank and can
        // equal the literals.
        if (!out.empty()) out += ' ';
        out += byte;
    }
    return out;
}

// The range is half open: 462 to 510 stops just short of the boot mark. An empty range counts as
// zero.
bool ZeroBetween(const Sector& s, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
        if (s[i] != 0) return false;
    }
    return true;
}

bool HasBootMark(const Sector& s) { return s[510] == 0x55 && s[511] == 0xAA; }

// ---------------------------------------------------------------------------
// Golden bytes: the MBR's signature and partition entry, the boot sector's fields.

struct GoldenCase {
    // The whole run, including the track before the partition: 32,712 less 32 sectors gives the P
    // of 32,680 (0x7FA8), which the entry stores as A8 7F 00 00.
    std::uint32_t n;
    const char* signature_and_entry;  // MBR bytes 440 to 461
    const char* boot_fields;          // boot sector bytes 0 to 61 (FAT12/16) or 89 (FAT32)
};

class Golden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, MbrAndBootSector) {
    const GoldenCase& c = GetParam();
    const FatLayout l = LayoutOf(c.n);
    const Sector mbr = BuildMbr(l);
    // 22 bytes from 440 take in the four-byte signature, two zero bytes and the 16-byte first
    // entry at 446.
    EXPECT_EQ(Hex(mbr, 440, 22), c.signature_and_entry);
    EXPECT_TRUE(ZeroBetween(mbr, 462, 510)) << "entries 2 to 4";
    EXPECT_TRUE(HasBootMark(mbr));

    // The builder and the length compared follow the type the layout chose, so a size that lands
    // on another FAT type shows up as a mismatch in the bytes.
    const bool fat32 = l.type == FatType::Fat32;
    const Sector boot = fat32 ? BuildFat32BootSector(l) : BuildFat1216BootSector(l);
    EXPECT_EQ(Hex(boot, 0, fat32 ? 90 : 62), c.boot_fields);
    EXPECT_TRUE(HasBootMark(boot));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Golden,
    ::testing::Values(
        GoldenCase{32712,  // FAT12, P = 32,680, 8 per cluster, F = 12, R = 8
                   "0A 0B 0C 0D 00 00 80 01 01 00 04 10 20 3F 20 00 00 00 A8 7F 00 00",
                   "EB 3C 90 4D 53 44 4F 53 35 2E 30 00 02 08 08 00 02 00 02 A8 7F F8 0C 00 20 00 10 00 20 00 "
                   "00 00 00 00 00 00 80 00 29 F2 E4 F8 C2 4E 4F 20 4E 41 4D 45 20 20 20 20 46 41 54 31 32 20 20 "
                   "20"},
        GoldenCase{100000,  // FAT16, P = 99,968, 2 per cluster, F = 196, R = 8
                   "0A 0B 0C 0D 00 00 80 01 01 00 06 10 20 C3 20 00 00 00 80 86 01 00",
                   "EB 3C 90 4D 53 44 4F 53 35 2E 30 00 02 02 08 00 02 00 02 00 00 F8 C4 00 20 00 10 00 20 00 "
                   "00 00 80 86 01 00 80 00 29 F2 E4 F8 C2 4E 4F 20 4E 41 4D 45 20 20 20 20 46 41 54 31 36 20 20 "
                   "20"},
        GoldenCase{8000000,  // FAT32, P = 7,999,968, F = 977, R = 38
                   "08 24 09 24 00 00 80 01 01 00 0C ED 20 F9 20 00 00 00 E0 11 7A 00",
                   "EB 58 90 4D 53 57 49 4E 35 2E 30 00 02 40 26 00 02 00 00 00 00 F8 00 00 20 00 FF 00 20 00 "
                   "00 00 E0 11 7A 00 D1 03 00 00 00 00 00 00 02 00 00 00 01 00 06 00 00 00 00 00 00 00 00 00 "
                   "00 00 00 00 80 00 29 D9 18 73 21 4E 4F 20 4E 41 4D 45 20 20 20 20 46 41 54 33 32 20 20 20"}));

// The total-sectors count moves from offset 19 to offset 32 at 65,536; the heads follow T.
struct FieldCase {
    std::uint32_t n, t;
    const char* bytes_19_20;
    const char* bytes_24_35;  // sectors per track, heads, hidden sectors, 32-bit total
};

class Fat1216Fields : public ::testing::TestWithParam<FieldCase> {};

TEST_P(Fat1216Fields, TotalsAndGeometry) {
    const FieldCase& c = GetParam();
    const Sector boot = BuildFat1216BootSector(LayoutOf(c.n, c.t));
    EXPECT_EQ(Hex(boot, 19, 2), c.bytes_19_20);
    EXPECT_EQ(Hex(boot, 24, 12), c.bytes_24_35);
}

// 65,567 - 32 leaves 65,535, the largest count the 16-bit field holds. One sector more gives
// 65,536, so offset 19 turns zero and offset 32 reads 00 00 01 00. The third run has t = 63:
// 100,063 - 63 = 100,000 (0x186A0), with 63 hidden sectors and 64 heads instead of 16.
INSTANTIATE_TEST_SUITE_P(Runs, Fat1216Fields,
                         ::testing::Values(FieldCase{65567, 32, "FF FF", "20 00 10 00 20 00 00 00 00 00 00 00"},
                                           FieldCase{65568, 32, "00 00", "20 00 10 00 20 00 00 00 00 00 01 00"},
                                           FieldCase{100063, 63, "00 00", "3F 00 40 00 3F 00 00 00 A0 86 01 00"}));

// ---------------------------------------------------------------------------
// Boot code and MBR texts.

struct TextsCase {
    std::uint32_t n;
    // Picks the check the texts must pass. No text passes both unless it holds nothing but line
    // breaks.
    bool big5;
};

class MbrTexts : public ::testing::TestWithParam<TextsCase> {};

// Every lead byte of a Big5 character is 0x81 to 0xFE, its trail byte 0x40 to 0x7E or 0xA1 to 0xFE.
bool IsBig5Text(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(text[i]);
        // Line breaks may stand only where a lead byte could; right after a lead byte they fail
        // the trail check.
        if (b == '\r' || b == '\n') continue;
        // A lead byte at the very end has no trail byte, so it is refused before text[++i] would
        // read past the view.
        if (b < 0x81 || b == 0xFF || i + 1 == text.size()) return false;
        const auto trail = static_cast<std::uint8_t>(text[++i]);
        if (!((trail >= 0x40 && trail <= 0x7E) || (trail >= 0xA1 && trail <= 0xFE))) return false;
    }
    return true;
}

bool IsAsciiText(std::string_view text) {
    for (char c : text) {
        // Bytes from 0x80 up fail whether char is signed or not: they are either negative and
        // below 0x20, or above 0x7E.
        if (c != '\r' && c != '\n' && (c < 0x20 || c > 0x7E)) return false;
    }
    return true;
}

// Follows the loader's table of three two-byte addresses: an address becomes an offset in the
// sector, and the text there runs to its zero byte. The code around the table is compared first,
// because the addresses mean nothing if the table is not where it should be.
TEST_P(MbrTexts, TheLoaderFindsItsTextsInTheCodeArea) {
    const Sector mbr = BuildMbr(LayoutOf(GetParam().n));
    const std::span<const std::uint8_t> code = MbrLoaderCode();
    // The code as it stands, apart from its table of text addresses.
    const std::size_t table_end = kMbrTextTableOffset + 6;
    ASSERT_TRUE(std::equal(code.begin(), code.begin() + kMbrTextTableOffset, mbr.begin()));
    ASSERT_TRUE(std::equal(code.begin() + table_end, code.end(), mbr.begin() + table_end));
    for (std::size_t i = 0; i < 3; ++i) {
        // Addresses are stored low byte first.
        const std::size_t address = mbr[kMbrTextTableOffset + 2 * i] | (mbr[kMbrTextTableOffset + 2 * i + 1] << 8);
        // Besides catching an overlap, this keeps the unsigned subtraction below from wrapping
        // around.
        ASSERT_GE(address, kMbrLoadAddress + code.size()) << "text " << i << " inside the code";
        const std::size_t at = address - kMbrLoadAddress;
        const auto* begin = reinterpret_cast<const char*>(mbr.data() + at);
        const std::string_view text(begin, std::char_traits<char>::length(begin));
        ASSERT_FALSE(text.empty()) << "text " << i;
        // at + text.size() is the place of the terminating zero, so the text and its zero must
        // both end by byte 439.
        EXPECT_LT(at + text.size(), 440U) << "text " << i << " runs into the signature";
        EXPECT_TRUE(GetParam().big5 ? IsBig5Text(text) : IsAsciiText(text)) << "text " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, MbrTexts, ::testing::Values(TextsCase{100000, false}, TextsCase{8000000, true}));

TEST(BootCode, SitsAfterTheFieldsAndBeforeTheMark) {
    const Sector boot16 = BuildFat1216BootSector(LayoutOf(100000));
    const Sector boot32 = BuildFat32BootSector(LayoutOf(8000000));
    // This sector has neither jump nor fields: its code starts at offset 0.
    const Sector boot32b = BuildFat32BootSector2();
    // Holds a reference to its sector, so the sectors are named variables that outlive the loop.
    struct Placement {
        const Sector& sector;
        std::span<const std::uint8_t> code;
        std::size_t at;
    };
    for (const Placement& p :
         {Placement{boot16, Fat1216BootCode(), kFat1216BootCodeOffset},
          Placement{boot32, Fat32BootCode(), kFat32BootCodeOffset}, Placement{boot32b, Fat32BootCode2(), 0}}) {
        // Has to hold before the comparison, which would otherwise run past the sector. Code
        // ending exactly at 510 just touches the mark.
        ASSERT_LE(p.at + p.code.size(), 510U);
        EXPECT_TRUE(std::equal(p.code.begin(), p.code.end(), p.sector.begin() + static_cast<std::ptrdiff_t>(p.at)));
        EXPECT_TRUE(ZeroBetween(p.sector, p.at + p.code.size(), 510));
        EXPECT_TRUE(HasBootMark(p.sector));
    }
    // The jumps at offset 0 land on the code.
    EXPECT_EQ(2 + boot16[1], kFat1216BootCodeOffset);
    // A short jump counts from the byte after its own two: EB 58 leads to 2 + 88 = 90, and EB 3C
    // to 2 + 60 = 62.
    EXPECT_EQ(2 + boot32[1], kFat32BootCodeOffset);
}

// ---------------------------------------------------------------------------
// FSInfo, first FAT sectors, root directory.

TEST(FsInfo, SignaturesUnknownFreeCountAndNextFree) {
    const Sector s = BuildFat32FsInfo();
    EXPECT_EQ(Hex(s, 0, 4), "52 52 61 41");
    // Three little-endian fields: the signature at 484, the free count at 488 with all bits set
    // for unknown, and the next free cluster at 492, which is 2, the lowest cluster number of a
    // FAT volume.
    EXPECT_EQ(Hex(s, 484, 12), "72 72 41 61 FF FF FF FF 02 00 00 00");
    EXPECT_TRUE(ZeroBetween(s, 4, 484));
    EXPECT_TRUE(ZeroBetween(s, 496, 510));
    EXPECT_TRUE(HasBootMark(s));
}

TEST(FirstFatSector, ReservedEntriesPerType) {
    // Entries 0 and 1 are reserved and take 3 bytes in FAT12, 4 in FAT16 and 8 in FAT32. FAT32
    // also fills entry 2 with an end mark, since its root directory is a cluster chain, here one
    // cluster long. The closing 00 shows that the next entry starts out free.
    const struct {
        FatType type;
        const char* head;
    } cases[] = {{FatType::Fat12, "F8 FF FF 00"},
                 {FatType::Fat16, "F8 FF FF FF 00"},
                 {FatType::Fat32, "F8 FF FF 0F FF FF FF 0F FF FF FF 0F 00"}};
    for (const auto& c : cases) {
        const Sector s = BuildFirstFatSector(c.type);
        // k bytes print as 3k - 1 characters, so "F8 FF FF 00" with 11 characters gives (11 + 1) /
        // 3 = 4.
        const std::size_t used = (std::string_view(c.head).size() + 1) / 3;
        EXPECT_EQ(Hex(s, 0, used), c.head);
        EXPECT_TRUE(ZeroBetween(s, used, 512));
    }
}

struct RootCase {
    std::uint32_t n;
    const char* label;
    // For a label: the name padded with spaces to 11 bytes, attribute 08 at offset 11, and fixed
    // time and date bytes at 22 to 25 that differ between the FAT16 and the FAT32 run.
    const char* entry;  // bytes 0 to 31
};

class RootSector : public ::testing::TestWithParam<RootCase> {};

TEST_P(RootSector, LabelEntry) {
    const RootCase& c = GetParam();
    const Sector s = BuildFirstRootSector(LayoutOf(c.n, 32, c.label));
    EXPECT_EQ(Hex(s, 0, 32), c.entry);
    // The label may take up the first 32-byte entry only; a zero first byte in the next one ends
    // the directory.
    EXPECT_TRUE(ZeroBetween(s, 32, 512));
}

INSTANTIATE_TEST_SUITE_P(
    Labels, RootSector,
    ::testing::Values(RootCase{100000, "",
                               "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                               "00 00 00 00 00 00 00 00"},
                      RootCase{100000, "DATA",
                               "44 41 54 41 20 20 20 20 20 20 20 08 00 00 00 00 00 00 00 00 00 00 "
                               "00 40 F3 2E 00 00 00 00 00 00"},
                      RootCase{8000000, "DATA",
                               "44 41 54 41 20 20 20 20 20 20 20 08 00 00 00 00 00 00 00 00 00 00 "
                               "56 5A 7E 33 00 00 00 00 00 00"}));

}  // namespace
}  // namespace wqx::partition
