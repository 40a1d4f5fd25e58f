/*
 * Runs the volume writer against a recording unit that logs transfers, keeps sector contents and
 * can be told to lose or fail transfers. The tests compare the log with the expected order and the
 * stored sectors with what the builders produce. For FAT12/16 the first track goes out in one
 * write and its MBR is read back; for FAT32 the track goes out sector by sector, and more kinds of
 * failure end the format. Faults must be set on the unit before the format starts. The last tests
 * use FormatRun, which takes the run itself instead of a layout.
 */
#include "partition/fat_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <stdexcept>

#include "partition/fat_sectors.h"
#include "recording_io.h"

namespace wqx::partition {
namespace {

using testing::R;
using testing::RecordingIo;
using testing::Transfer;
using testing::W;

constexpr std::uint32_t kT = 32;

FatLayout LayoutOf(std::uint32_t s, std::uint32_t n, std::string_view label = "") {
    const auto l = ComputeFatLayout(s, n, kT, label);
    if (!l) throw std::runtime_error("no layout");
    return *l;
}

// Looks only at sectors the given writes covered, and at their content after the last write. The
// set keeps a sector written twice from counting twice.
std::set<std::uint32_t> NonZeroSectors(const RecordingIo& io, const std::vector<Transfer>& writes) {
    std::set<std::uint32_t> found;
    for (const Transfer& t : writes) {
        for (std::uint32_t i = 0; i < t.count; ++i) {
            if (io.sector(t.lba + i) != Sector{}) found.insert(t.lba + i);
        }
    }
    return found;
}

// ---------------------------------------------------------------------------
// The writes, in order, and what ends up on the unit.

TEST(Fat1216Writer, WritesInOrderAndOnlyTheLayout) {
    // S = 1,000, P = 99,968: 2 per cluster, F = 196, R = 8.
    const FatLayout l = LayoutOf(1000, 100000, "DATA");
    RecordingIo io;
    ASSERT_EQ(WriteFatVolume(io, l), 1);

    // The partition starts one track after S: 1,000 + 32. From there the FATs follow the 8
    // reserved sectors, at 8 and 8 + 196 = 204, and the root directory comes at 204 + 196 = 400.
    const std::uint32_t q = 1032;
    EXPECT_EQ(io.log, (std::vector<Transfer>{W(1000, 32), R(1000, 1), W(q, 1), W(q + 8, 196), W(q + 204, 196),
                                             W(q + 400, 32)}));
    EXPECT_EQ(io.sector(1000), BuildMbr(l));
    EXPECT_EQ(io.sector(q), BuildFat1216BootSector(l));
    EXPECT_EQ(io.sector(q + 8), BuildFirstFatSector(FatType::Fat16));
    EXPECT_EQ(io.sector(q + 204), BuildFirstFatSector(FatType::Fat16));
    EXPECT_EQ(io.sector(q + 400), BuildFirstRootSector(l));
    // The long writes must carry zeros apart from their first sector, so that no stale FAT or
    // directory entries remain.
    EXPECT_EQ(NonZeroSectors(io, io.writes()), (std::set<std::uint32_t>{1000, q, q + 8, q + 204, q + 400}));
}

TEST(Fat32Writer, WritesInOrderAndOnlyTheLayout) {
    // A FAT of more than one chunk: 20,000,000 sectors give F = 2,442.
    const std::uint32_t s = 500;
    const FatLayout l = LayoutOf(s, 20000000, "DATA");
    // Without a second chunk the expected list below would be wrong, and its subtraction of the
    // chunk size could wrap around.
    ASSERT_GT(l.fat_sectors, kFatChunkSectors);
    RecordingIo io;
    ASSERT_EQ(WriteFatVolume(io, l), 1);

    const std::uint32_t q = s + kT;
    std::vector<Transfer> expected{W(s, 1)};
    // The rest of the track goes out as 31 single writes, unlike the one 32-sector write for
    // FAT12/16.
    for (std::uint32_t i = 1; i < kT; ++i) expected.push_back(W(s + i, 1));
    // The last of these covers q + 3 to q + 32, so the backup copies at q + 6 to q + 8 travel
    // inside it and get no writes of their own.
    for (const Transfer& t : {W(q, 1), W(q + 1, 1), W(q + 2, 1), W(q + 3, 30)}) expected.push_back(t);
    for (std::uint32_t copy = 0; copy < 2; ++copy) {
        expected.push_back(W(l.FatStart(copy), kFatChunkSectors));
        expected.push_back(W(l.FatStart(copy) + kFatChunkSectors, l.fat_sectors - kFatChunkSectors));
    }
    expected.push_back(W(l.RootStart(), 64));
    // The log holds reads too, so equality also shows that the FAT32 path reads nothing back.
    EXPECT_EQ(io.log, expected);

    for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(io.sector(q + 6 + i), io.sector(q + i)) << "backup " << i;
    EXPECT_EQ(io.sector(q), BuildFat32BootSector(l));
    EXPECT_EQ(io.sector(q + 1), BuildFat32FsInfo());
    EXPECT_EQ(io.sector(q + 2), BuildFat32BootSector2());
    EXPECT_EQ(io.sector(l.FatStart(1)), BuildFirstFatSector(FatType::Fat32));
    EXPECT_EQ(io.sector(l.RootStart()), BuildFirstRootSector(l));
    // The 31 track sectors after the MBR are written but must stay zero, so they are absent here.
    EXPECT_EQ(NonZeroSectors(io, io.writes()), (std::set<std::uint32_t>{s, q, q + 1, q + 2, q + 6, q + 7, q + 8,
                                                                        l.FatStart(0), l.FatStart(1), l.RootStart()}));
}

TEST(Fat32Writer, RootClusterFollowsTheClusterSize) {
    const FatLayout l = LayoutOf(0, 4194305);  // 32 sectors per cluster
    RecordingIo io;
    ASSERT_EQ(WriteFatVolume(io, l), 1);
    // The root directory is one cluster and the last thing written, so its transfer is 32 sectors
    // long here against 64 in the larger run above.
    EXPECT_EQ(io.log.back(), W(l.RootStart(), 32));
}

// ---------------------------------------------------------------------------
// MBR read-back of the FAT12/16 writer.

struct ReadBackCase {
    const char* name;
    // Sets the fault on a fresh unit before the format runs.
    std::function<void(RecordingIo&)> arrange;
    int track_writes;
};

// GoogleTest finds this overload by argument-dependent lookup and names the case in its messages
// instead of dumping the bytes of the struct.
void PrintTo(const ReadBackCase& c, std::ostream* os) { *os << c.name; }

class MbrReadBack : public ::testing::TestWithParam<ReadBackCase> {};

TEST_P(MbrReadBack, TrackWrittenAgainOnlyWhenSectorSDiffers) {
    const FatLayout l = LayoutOf(0, 100000);
    RecordingIo io;
    GetParam().arrange(io);
    // The result is 1 in each case: neither a failed read nor a failed track write ends a FAT12/16
    // format.
    EXPECT_EQ(WriteFatVolume(io, l), 1);
    const auto writes = io.writes();
    EXPECT_EQ(std::count(writes.begin(), writes.end(), W(0, kT)), GetParam().track_writes);
    // The read follows the first track write directly, so a second track write can only come after
    // it.
    EXPECT_EQ(io.log[1], R(0, 1));
}

// One track write is enough when the MBR reads back as written. A lost write, a failed read and a
// failed write each bring exactly one more, and the format then goes on without a third.
INSTANTIATE_TEST_SUITE_P(
    Units, MbrReadBack,
    ::testing::Values(ReadBackCase{"reads back the MBR", [](RecordingIo&) {}, 1},
                      ReadBackCase{"loses the first write", [](RecordingIo& io) { io.lost_write = 0; }, 2},
                      ReadBackCase{"fails the read", [](RecordingIo& io) { io.reads_fail = true; }, 2},
                      ReadBackCase{"fails the track write", [](RecordingIo& io) { io.failing_writes = {0}; }, 2}));

// ---------------------------------------------------------------------------
// A failing write: which end the format, and where the writing stops.

struct FaultCase {
    const char* name;
    std::uint32_t n;
    std::function<std::uint32_t(const FatLayout&)> failing;  // the first sector of the failing write
    int result;
    // The first sector of the last write attempted; 0 when the format ran to the root directory.
    std::function<std::uint32_t(const FatLayout&)> last;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class FailingWrite : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FailingWrite, ResultAndStop) {
    const FaultCase& c = GetParam();
    const FatLayout l = LayoutOf(0, c.n);
    RecordingIo io;
    // Faults are chosen by the sector a write starts at, so the tests need layouts whose writes
    // start where the helpers below say.
    io.failing_writes = {c.failing(l)};
    EXPECT_EQ(WriteFatVolume(io, l), c.result);
    // An empty function stands for a format that got as far as the root directory, the last write
    // of both writers.
    const std::uint32_t last = c.last ? c.last(l) : l.RootStart();
    // A failed write is logged as well, so a format that ends at once has the failing sector
    // itself as its last.
    EXPECT_EQ(io.writes().back().lba, last);
}

// Start sectors of the writes, usable both as the failing and as the last one. The MBR is at 0
// because the test's layouts start there.
std::uint32_t Mbr(const FatLayout&) { return 0; }
std::uint32_t Boot(const FatLayout& l) { return l.PartitionStart(); }
std::uint32_t Fat0(const FatLayout& l) { return l.FatStart(0); }
std::uint32_t Fat1(const FatLayout& l) { return l.FatStart(1); }
std::uint32_t Root(const FatLayout& l) { return l.RootStart(); }

constexpr std::uint32_t kFat16Run = 100000;
constexpr std::uint32_t kFat32Run = 20000000;  // two chunks per FAT

// Only a failed FAT write ends a FAT12/16 format. After a failed first FAT the second is not
// tried, so the last write is still Fat0.
INSTANTIATE_TEST_SUITE_P(Fat1216, FailingWrite,
                         ::testing::Values(FaultCase{"MBR track: ignored", kFat16Run, Mbr, 1, nullptr},
                                           FaultCase{"boot sector: ignored", kFat16Run, Boot, 1, nullptr},
                                           FaultCase{"first FAT: ends", kFat16Run, Fat0, 0, Fat0},
                                           FaultCase{"second FAT: ends", kFat16Run, Fat1, 0, Fat1},
                                           FaultCase{"root directory: ignored", kFat16Run, Root, 1, nullptr}));

// Here a failure ends the format everywhere but at the second boot code sector. When track sector
// 5 fails, sectors 6 to 31 are not sent. A FAT copy is the exception in timing: its second chunk
// still goes out, so the last write starts one chunk after the failing one, and the next copy or
// the root cluster is not reached.
INSTANTIATE_TEST_SUITE_P(
    Fat32, FailingWrite,
    ::testing::Values(FaultCase{"MBR: ends", kFat32Run, Mbr, 0, Mbr},
                      FaultCase{"track sector: ends", kFat32Run, [](const FatLayout&) { return 5U; }, 0,
                                [](const FatLayout&) { return 5U; }},
                      FaultCase{"boot sector: ends", kFat32Run, Boot, 0, Boot},
                      FaultCase{"FSInfo: ends", kFat32Run, [](const FatLayout& l) { return Boot(l) + 1; }, 0,
                                [](const FatLayout& l) { return Boot(l) + 1; }},
                      FaultCase{"second boot code sector: ignored", kFat32Run,
                                [](const FatLayout& l) { return Boot(l) + 2; }, 1, nullptr},
                      FaultCase{"sectors 3 to 32: ends", kFat32Run, [](const FatLayout& l) { return Boot(l) + 3; }, 0,
                                [](const FatLayout& l) { return Boot(l) + 3; }},
                      // The rest of that FAT copy is still sent, as one transfer's pieces would be.
                      FaultCase{"first FAT's first chunk: ends after the copy", kFat32Run, Fat0, 0,
                                [](const FatLayout& l) { return Fat0(l) + kFatChunkSectors; }},
                      FaultCase{"second FAT: ends", kFat32Run, Fat1, 0,
                                [](const FatLayout& l) { return Fat1(l) + kFatChunkSectors; }},
                      FaultCase{"root cluster: ends", kFat32Run, Root, 0, Root}));

// ---------------------------------------------------------------------------
// Runs that cannot hold a volume.

TEST(FormatRun, RefusedRunsWriteNothing) {
    // In turn: an empty run, a run with nothing left after the track, one that leaves 72 - 32 = 40
    // sectors, one sector too few, a track length of zero, and a run whose end, 0xFFFFFF00 +
    // 0x200, passes the 32-bit sector range.
    const struct {
        std::uint32_t s, n, t;
    } runs[] = {{0, 0, kT}, {0, kT, kT}, {0, 72, kT}, {0, 100000, 0}, {0xFFFFFF00U, 0x200, kT}};
    for (const auto& r : runs) {
        RecordingIo io;
        EXPECT_EQ(FormatRun(io, r.s, r.n, r.t, ""), 0) << r.n;
        // The log would show reads as well, so a refused run leaves the unit untouched.
        EXPECT_TRUE(io.log.empty()) << r.n;
    }
}

TEST(FormatRun, WritesTheComputedLayout) {
    RecordingIo io;
    // 73 is the smallest size accepted at this track length: it leaves 41 sectors, one more than
    // the refused 72.
    EXPECT_EQ(FormatRun(io, 0, 73, kT, ""), 1);
    EXPECT_EQ(io.sector(kT), BuildFat1216BootSector(LayoutOf(0, 73)));
}

}  // namespace
}  // namespace wqx::partition
