// The direct FAT32 formatter's layout arithmetic and the volumes it writes, judged by
// other systems' tools: fsck.fat checks the partition, minfo gives the fields the
// cluster count follows from, sfdisk reads the MBR.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <regex>
#include <string>

#include "identity/fat32_direct_layout.h"
#include "identity/fat32_direct_writer.h"
#include "partition_format/image_file.h"
#include "support/run_command.h"

namespace wqx::identity {
namespace {

using partition::testing::ImageFile;
using partition::testing::MirrorIo;
using partition::testing::TempDir;
using testsupport::Quoted;
using testsupport::RunTool;

// Tests the formatter first as arithmetic, then as writer. The sizing chosen for a partition is
// held against the classic one and the validity check, and the layout built for the whole run is
// checked field by field. WriteDirectFat32 then sends volumes through a SectorIo: into image files
// that outside tools examine, or through CountingIo, which logs the writes and can spoil the
// reads. The fixed serial lets the boot sector be compared byte for byte.
constexpr VolumeSerial kSerial{0x12, 0x34, 0x56, 0x78};

// ---------------------------------------------------------------------------
// Layout arithmetic.

TEST(DirectFat32Layout, PartitionStartsAfterTheMbrTrackAndEndsOneSectorEarly) {
    const auto l = ComputeDirectFat32Layout(1000, 67108864, "");
    ASSERT_TRUE(l);
    EXPECT_EQ(l->PartitionStart(), 1032u);
    EXPECT_EQ(l->partition_length, 67108864u - 33);
    EXPECT_EQ(l->sectors_per_cluster, 64u);
    // The reserved region and both FATs together fill a multiple of 8 sectors, so the first
    // cluster starts on a 4 KiB boundary counted from the partition's start.
    EXPECT_EQ((l->reserved_sectors + 2 * l->fat_sectors) % 8, 0u);
    EXPECT_EQ(l->mbr.type, 0x0C);
    // The head is cut to its low byte: 67108864 / 7968 is 8422, plus 1 is 8423, and 8423 modulo
    // 256 leaves 231.
    EXPECT_EQ(l->mbr.end_head, static_cast<std::uint8_t>(67108864 / (32 * 249) + 1));
    EXPECT_EQ(l->mbr.end_sector, 32);
    EXPECT_EQ(l->mbr.end_cylinder, 0xF9);
}

// The reserved sectors pad the system area so that the data area starts on a multiple
// of 8, whichever remainder of 4 the FAT's sector count leaves: sizes that reach every
// remainder, since at one remainder a wrong padding can still agree.
TEST(DirectFat32Layout, TheDataAreaStartsOnAMultipleOf8ForEveryFatRemainder) {
    bool seen[4] = {};
    for (std::uint64_t n = 66614; n < 0x100000000ull; n = n * 1013 / 1000 + 3) {
        const auto l = ComputeDirectFat32Layout(0, static_cast<std::uint32_t>(n), "");
        if (!l) continue;
        seen[l->fat_sectors % 4] = true;
        EXPECT_GE(l->reserved_sectors, 32u) << n;
        EXPECT_LT(l->reserved_sectors, 40u) << n;
        EXPECT_EQ(l->data_start, l->reserved_sectors + 2 * l->fat_sectors) << n;
        EXPECT_EQ(l->data_start % 8, 0u) << n << " with " << l->fat_sectors << " FAT sectors";
    }
    for (int r = 0; r < 4; ++r) EXPECT_TRUE(seen[r]) << "no size left a FAT of remainder " << r;
}

TEST(DirectFat32Layout, KeepsTheClassicSizingWhereverItIsValid) {
    int kept = 0;
    // Steps of about 0.1 percent cover the sizes up to the end of the 32-bit range. The counter
    // has 64 bits, so it can pass 2^32 and end the loop instead of wrapping.
    for (std::uint64_t n = 66000; n < 0x100000000ull; n = n * 1001 / 1000 + 7) {
        const auto p = static_cast<std::uint32_t>(n - kDirectUnusedSectors);
        const auto classic = ClassicFat32Sizing(p);
        const auto chosen = ChooseFat32Sizing(p);
        if (classic && IsValidFat32Sizing(p, *classic)) {
            ASSERT_TRUE(chosen) << n;
            EXPECT_EQ(chosen->sectors_per_cluster, classic->sectors_per_cluster) << n;
            EXPECT_EQ(chosen->fat_sectors, classic->fat_sectors) << n;
            ++kept;
        }
        if (chosen) {
            EXPECT_TRUE(IsValidFat32Sizing(p, *chosen)) << n;
        }
    }
    // Both checks above are conditional; without a minimum count the test would pass even if no
    // classic sizing were ever valid.
    EXPECT_GT(kept, 1000);
}

struct MendCase {
    const char* name;
    std::uint32_t n;
    std::uint32_t classic_c;  // what the classic arithmetic picks
    std::uint32_t chosen_c;   // 0: no layout
};

void PrintTo(const MendCase& c, std::ostream* os) { *os << c.name; }

// Where the classic arithmetic goes wrong: it leaves R and both FATs out of the
// cluster count and entries 0 and 1 out of the FAT.
const MendCase kMends[] = {
    {"TooFewClustersAtOneSector", 65835, 1, 0},
    {"TooFewClustersAtTwoSectors", 131637, 2, 1},
    {"TooFewClustersAt32Sectors", 2097721, 32, 16},
    {"FatShortOfItsClusters", 1057850, 16, 16},
};

class DirectFat32Mends : public ::testing::TestWithParam<MendCase> {};

TEST_P(DirectFat32Mends, ChoosesAValidLayoutOrNone) {
    const MendCase& c = GetParam();
    const std::uint32_t p = c.n - kDirectUnusedSectors;
    const auto classic = ClassicFat32Sizing(p);
    ASSERT_TRUE(classic);
    EXPECT_EQ(classic->sectors_per_cluster, c.classic_c);
    // For n = 131637 the partition has 131604 sectors, at 2 per cluster 65802 clusters at most.
    // Two FATs of 512 sectors cost 512 of them, and the 65290 left are below FAT32's minimum of
    // 65525. Halving the cluster size mends that; at 1 sector per cluster there is nothing left to
    // halve.
    EXPECT_FALSE(IsValidFat32Sizing(p, *classic));
    const auto chosen = ChooseFat32Sizing(p);
    if (c.chosen_c == 0) {
        EXPECT_FALSE(chosen);
        return;
    }
    ASSERT_TRUE(chosen);
    // In the case of the short FAT the cluster size stays at 16, so this line alone would not show
    // a mend; the validity check after it does.
    EXPECT_EQ(chosen->sectors_per_cluster, c.chosen_c);
    EXPECT_TRUE(IsValidFat32Sizing(p, *chosen));
}

INSTANTIATE_TEST_SUITE_P(Cases, DirectFat32Mends, ::testing::ValuesIn(kMends),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(DirectFat32Layout, RefusesRunsThatCannotHoldIt) {
    // 32 less the 33 unused sectors would become 4294967295. At 33 the length is 0, which fits the
    // sector space though no volume fits in it.
    EXPECT_FALSE(DirectRunFits(0, 32));  // the partition's length would wrap
    EXPECT_TRUE(DirectRunFits(0, 33));
    EXPECT_FALSE(DirectRunFits(0xFFFFFF00u, 0x200));  // passes the 32-bit sector space
    // The run ends exactly at 2^32, so its last sector is 0xFFFFFFFF, still addressable.
    EXPECT_TRUE(DirectRunFits(0xFFFFFF00u, 0x100));
    EXPECT_FALSE(ComputeDirectFat32Layout(0, 66613, ""));  // one sector short of FAT32
    // 66614 leaves a partition of 66581 sectors: 65525 clusters of one sector, two FATs of 512 and
    // 32 reserved sectors. One sector less would leave 65524 clusters, too few for FAT32.
    EXPECT_TRUE(ComputeDirectFat32Layout(0, 66614, ""));
}

// ---------------------------------------------------------------------------
// Written volumes.

// What a SectorIo received, for the order and extent of the writes.
class CountingIo final : public partition::SectorIo {
public:
    // Keeps only a reference, so the wrapped object must outlive this one.
    explicit CountingIo(partition::SectorIo& inner) : inner_(inner) {}
    bool write(std::uint32_t lba, std::uint32_t count, const std::uint8_t* data) override {
        // Logged before it is passed on, so a write that fails is counted too.
        writes.emplace_back(lba, count);
        return inner_.write(lba, count, data);
    }
    bool read(std::uint32_t lba, std::uint32_t count, std::uint8_t* data) override {
        // A failure is used up per read and leaves the buffer untouched, so a set number of
        // retries can be forced.
        if (fail_reads > 0) {
            --fail_reads;
            return false;
        }
        const bool ok = inner_.read(lba, count, data);
        // Flips one bit but still reports success, and does so on each read until switched off.
        if (ok && corrupt_reads) data[0] ^= 0x01;
        return ok;
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> writes;
    int fail_reads = 0;
    bool corrupt_reads = false;

private:
    partition::SectorIo& inner_;
};

// The name goes into the pattern as it is, so callers must escape characters such as parentheses.
// The number may follow a colon, an equals sign or plain space; the first match counts.
std::optional<std::uint64_t> Field(const std::string& text, const std::string& name) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(name + R"(:?\s*=?\s*(\d+))"))) return std::nullopt;
    return std::stoull(m[1]);
}

// The cluster count the boot sector's fields give, as minfo reads them.
std::uint64_t MinfoClusters(const std::string& image) {
    const auto info = RunTool("minfo -i " + image + " ::");
    EXPECT_EQ(info.status, 0) << info.output;
    const auto total = Field(info.output, "big size");
    const auto reserved = Field(info.output, R"(reserved \(boot\) sectors)");
    const auto fat = Field(info.output, "Big fatlen");
    const auto cluster = Field(info.output, "cluster size");
    if (!total || !reserved || !fat || !cluster || *cluster == 0) {
        // ASSERT macros need a void function, so the failure is recorded here and 0 returned,
        // which the caller's lower bound rejects as well.
        ADD_FAILURE() << info.output;
        return 0;
    }
    // The division drops a last partial cluster. For the smallest run it gives (66581 - 1056) / 1
    // = 65525.
    return (*total - *reserved - 2 * *fat) / *cluster;
}

struct SweepCase {
    const char* name;
    std::uint32_t n;
};

void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.name << " N=" << c.n; }

class DirectFat32Validators : public ::testing::TestWithParam<SweepCase> {};

TEST_P(DirectFat32Validators, AcceptTheVolume) {
    const std::uint32_t n = GetParam().n;
    const TempDir dir("wqx-direct");
    const auto layout = ComputeDirectFat32Layout(0, n, "");
    ASSERT_TRUE(layout);
    {
        // One pass writes the full run and the bare partition alike. The block ends the image
        // objects before the tools open their files.
        ImageFile run(dir.path() / "run.img", n);
        ImageFile partition(dir.path() / "partition.img", n - kDirectUnusedSectors, kDirectPartitionOffset);
        MirrorIo both(run, partition);
        ASSERT_EQ(WriteDirectFat32(both, 0, n, "", kSerial), 1);
    }
    const auto fsck = RunTool("fsck.fat -n " + Quoted(dir.path() / "partition.img"));
    EXPECT_EQ(fsck.status, 0) << fsck.output;
    // Matches "Warning" and "warning" alike, since an exit status of 0 alone does not rule out a
    // message.
    EXPECT_EQ(fsck.output.find("arning"), std::string::npos) << fsck.output;

    const std::string through_mbr = Quoted((dir.path() / "run.img").string() + "@@" + std::to_string(32 * 512));
    const std::uint64_t clusters = MinfoClusters(through_mbr);
    EXPECT_GE(clusters, 65525u);
    EXPECT_LE(clusters, kFat32MaxClusters);
    EXPECT_EQ(clusters, layout->cluster_count);

    const auto sfdisk = RunTool("sfdisk -d " + Quoted(dir.path() / "run.img"));
    ASSERT_EQ(sfdisk.status, 0) << sfdisk.output;
    // The MBR's bytes 440 to 443, 18 2E 07 C3, read as a little-endian number.
    EXPECT_NE(sfdisk.output.find("label-id: 0xc3072e18"), std::string::npos) << sfdisk.output;
    const std::regex entry(R"(start=\s*32, size=\s*)" + std::to_string(n - 33) + R"(, type=c, bootable)");
    EXPECT_TRUE(std::regex_search(sfdisk.output, entry)) << sfdisk.output;
}

// The pairs straddle each change of cluster size. A size of c becomes possible at 65525 * c + 1089
// sectors: 1056 for the reserved region and FATs plus 33 unused. For c = 2 that is 132139. The
// names contain spaces, which gtest forbids in test names, so the cases keep their index.
INSTANTIATE_TEST_SUITE_P(
    Sweep, DirectFat32Validators,
    ::testing::Values(SweepCase{"smallest", 66614}, SweepCase{"smallest, odd", 66615},
                      SweepCase{"last at 1 per cluster", 132138}, SweepCase{"first at 2 per cluster", 132139},
                      SweepCase{"last at 2", 263188}, SweepCase{"first at 4", 263189}, SweepCase{"last at 4", 525288},
                      SweepCase{"first at 8", 525289}, SweepCase{"last at 8", 1049488},
                      SweepCase{"first at 16", 1049489}, SweepCase{"FAT short of its clusters", 1057850},
                      SweepCase{"too few clusters at 32", 2097721}, SweepCase{"last at 16", 2097888},
                      SweepCase{"first at 32", 2097889}, SweepCase{"last at 32", 4194688},
                      SweepCase{"first at 64", 4194689}, SweepCase{"odd", 10000001}, SweepCase{"32 GiB", 67108864},
                      SweepCase{"64 GiB", 134217728}));

TEST(DirectFat32Writer, TooShortARunGetsOnlyItsMbr) {
    const TempDir dir("wqx-direct");
    ImageFile run(dir.path() / "run.img", 66613);
    CountingIo io(run);
    EXPECT_EQ(WriteDirectFat32(io, 0, 66613, "", kSerial), 0);
    ASSERT_EQ(io.writes.size(), 1u);
    EXPECT_EQ(io.writes[0], std::make_pair(0u, 32u));

    // A new counter starts with an empty log. With 32 sectors the partition length would wrap, so
    // not even the MBR may be written.
    CountingIo nothing(run);
    EXPECT_EQ(WriteDirectFat32(nothing, 0, 32, "", kSerial), 0);
    EXPECT_TRUE(nothing.writes.empty());
}

TEST(DirectFat32Writer, WritesMbrReservedRegionFatsAndRootInOrder) {
    const TempDir dir("wqx-direct");
    constexpr std::uint32_t kS = 100, kN = 4194689;
    const auto l = ComputeDirectFat32Layout(kS, kN, "");
    ASSERT_TRUE(l);
    ImageFile run(dir.path() / "run.img", kS + kN);
    CountingIo io(run);
    ASSERT_EQ(WriteDirectFat32(io, kS, kN, "", kSerial), 1);
    ASSERT_GE(io.writes.size(), 4u);
    EXPECT_EQ(io.writes.front(), std::make_pair(kS, 32u));
    EXPECT_EQ(io.writes[1], std::make_pair(kS + 32, l->reserved_sectors));
    EXPECT_EQ(io.writes.back(), std::make_pair(l->RootStart(), l->sectors_per_cluster));
    std::uint32_t fat = 0;
    // The writes between the reserved region and the root must join without gap or overlap,
    // however they are split; their sum then proves that both FATs were covered, the second
    // directly behind the first.
    for (std::size_t i = 2; i + 1 < io.writes.size(); ++i) {
        EXPECT_EQ(io.writes[i].first, l->FatStart(0) + fat);
        fat += io.writes[i].second;
    }
    EXPECT_EQ(fat, 2 * l->fat_sectors);
}

TEST(DirectFat32Writer, BootSectorCarriesThisFormattersFields) {
    const auto l = ComputeDirectFat32Layout(0, 4194689, "DATA");
    ASSERT_TRUE(l);
    const partition::Sector boot = BuildDirectBootSector(*l, kSerial);
    EXPECT_EQ(std::string(boot.begin() + 3, boot.begin() + 11), "MSDOS5.0");
    EXPECT_EQ(boot[13], l->sectors_per_cluster);
    EXPECT_EQ(boot[24] | boot[25] << 8, 63);
    EXPECT_EQ(boot[26] | boot[27] << 8, 255);
    // The sectors before the partition: 32, because this run starts at 0. The geometry above is 63
    // sectors and 255 heads, although the MBR track has 32 sectors.
    EXPECT_EQ(boot[28], 32);
    EXPECT_EQ(boot[64], 0);  // drive number
    EXPECT_EQ(boot[66], 0x29);
    EXPECT_TRUE(std::equal(kSerial.begin(), kSerial.end(), boot.begin() + 67));
    EXPECT_EQ(std::string(boot.begin() + 71, boot.begin() + 82), "DATA       ");
    const partition::Sector mbr = BuildDirectMbr(*l);
    EXPECT_EQ(std::vector<std::uint8_t>(mbr.begin() + 440, mbr.begin() + 444),
              (std::vector<std::uint8_t>{0x18, 0x2E, 0x07, 0xC3}));
}

// The root cluster is read back: a failed read counts as a failure and starts over
// with the write; the sixth failure gives up.
TEST(DirectFat32Writer, RootReadBackIsRetriedUpToTheSixthFailure) {
    const TempDir dir("wqx-direct");
    constexpr std::uint32_t kN = 263189;
    const auto l = ComputeDirectFat32Layout(0, kN, "");
    ASSERT_TRUE(l);
    for (const int failures : {1, 5, 6}) {
        ImageFile run(dir.path() / "run.img", kN);
        CountingIo io(run);
        io.fail_reads = failures;
        EXPECT_EQ(WriteDirectFat32(io, 0, kN, "", kSerial), failures < kRootAttempts ? 1 : 0) << failures;
        const auto root_writes =
            std::count(io.writes.begin(), io.writes.end(), std::make_pair(l->RootStart(), l->sectors_per_cluster));
        // One failure gives 2 writes. Five give 6, the last one successful; six also give 6,
        // because no seventh attempt follows.
        EXPECT_EQ(root_writes, std::min(failures + 1, kRootAttempts)) << failures;
    }
}

// A read-back that completes with other bytes is no transfer failure: it ends the format.
TEST(DirectFat32Writer, RootThatReadsBackDifferentlyFailsAtOnce) {
    const TempDir dir("wqx-direct");
    constexpr std::uint32_t kN = 263189;
    ImageFile run(dir.path() / "run.img", kN);
    CountingIo io(run);
    // Stays on for the whole format, so the single root write counted below shows that no second
    // attempt was made.
    io.corrupt_reads = true;
    EXPECT_EQ(WriteDirectFat32(io, 0, kN, "", kSerial), 0);
    const auto l = ComputeDirectFat32Layout(0, kN, "");
    ASSERT_TRUE(l);
    EXPECT_EQ(std::count(io.writes.begin(), io.writes.end(), std::make_pair(l->RootStart(), l->sectors_per_cluster)),
              1);
}

TEST(DirectFat32Writer, LabelIsStoredAsTheOtherFormattersStoreIt) {
    const TempDir dir("wqx-direct");
    constexpr std::uint32_t kN = 263189;
    {
        ImageFile run(dir.path() / "run.img", kN);
        ASSERT_EQ(WriteDirectFat32(run, 0, kN, "USB12", kSerial), 1);
    }
    const std::string through_mbr = Quoted((dir.path() / "run.img").string() + "@@" + std::to_string(32 * 512));
    const auto label = RunTool("mlabel -s -i " + through_mbr + " ::");
    EXPECT_EQ(label.status, 0) << label.output;
    EXPECT_NE(label.output.find("USB12"), std::string::npos) << label.output;

    const auto l = ComputeDirectFat32Layout(0, kN, "USB12");
    ASSERT_TRUE(l);
    // The five characters are padded with spaces to the 11 bytes of a FAT label.
    const std::array<std::uint8_t, 11> name{'U', 'S', 'B', '1', '2', ' ', ' ', ' ', ' ', ' ', ' '};
    EXPECT_EQ(l->label, name);
}

}  // namespace
}  // namespace wqx::identity
