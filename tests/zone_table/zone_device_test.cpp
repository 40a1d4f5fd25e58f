// The zone file table on bench devices: bytes on the bench's flash, the workers'
// messages, faults injected while files move, and device tables that lie.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "access/disk_frame.h"
#include "reserved/zone_table.h"
#include "tests/reserved/bench_layouts.h"
#include "tests/support/host_files.h"
#include "tests/support/temp_dir.h"
#include "wqx/codes.h"
#include "wqx/reserved.h"

namespace wqx::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
// Size of the reserved area in sectors. Sector 0 holds the header, 1 to 15 the table, and files go
// in 16 to 2047.
constexpr std::uint32_t kReserved = 2048;
constexpr WQX_HWND kWindow = 0x77;

using testsupport::ReadHostFile;
using testsupport::WriteHostFile;

class ZoneDeviceTest : public DeviceFixture {
protected:
    void SetUp() override {
        // The base fixture has to be set up before a device can be added. The ASSERT below stops
        // the test body from running if the zone could not be initialised.
        DeviceFixture::SetUp();
        device_ = add_with_layout(sim::Model::M4190, Layout(0, kReserved));
        letter_ = letter_of(device_);
        access::DiskFrame frame(letter_);
        ASSERT_EQ(InitReservedZone(&frame.record(), 0), 1);
    }

    ThreadDataStruct block(const std::string& name, const std::filesystem::path& path = {}) {
        ThreadDataStruct b{};
        std::snprintf(b.Name, sizeof b.Name, "%s", name.c_str());
        std::snprintf(b.HostPath, sizeof b.HostPath, "%s", path.string().c_str());
        b.DriveLetter = letter_;
        return b;
    }

    int add(const std::string& name, const Bytes& data) {
        // The counter is shared with exported(), so every host file gets its own name and an
        // export cannot be mistaken for the output of an earlier one.
        const auto path = dir_ / ("in-" + std::to_string(files_++));
        WriteHostFile(path, data);
        ThreadDataStruct b = block(name, path);
        return AddZoneFile(&b);
    }

    std::optional<Bytes> exported(const std::string& name) {
        const auto path = dir_ / ("out-" + std::to_string(files_++));
        ThreadDataStruct b = block(name, path);
        // A failed export gives nullopt, which differs from the empty vector of a stored file with
        // no bytes; tests rely on that difference.
        if (ExportZoneFile(&b) == 0) return std::nullopt;
        return ReadHostFile(path);
    }

    int remove(const std::string& name) {
        ThreadDataStruct b = block(name);
        return DeleteZoneFile(&b);
    }

    std::vector<std::string> names() {
        std::vector<char> list(8192);
        const int n = GetZoneFileList(list.data(), static_cast<std::uint32_t>(list.size()), letter_);
        std::vector<std::string> out;
        // The list is names with a NUL after each, and n counts those bytes. A result of 0 or 1
        // yields no names. The step may use out.back() because the body has just added a name.
        for (std::size_t at = 0; n > 1 && at < static_cast<std::size_t>(n); at += out.back().size() + 1)
            out.emplace_back(list.data() + at);
        return out;
    }

    // Lets `after` commands with this opcode through, then fails the next `count`. Reads (0xD3)
    // are tried four times, so failing one for good takes a count of 4; the write cases (0xD4) use
    // 1.
    void fault(std::uint8_t op, std::uint32_t after, std::uint32_t count = 1) {
        bench().controller(device_.id).add_fault(sim::Fault{op, std::nullopt, after, count});
    }

    // The store still works: every file in `files` reads back, a further add and delete
    // succeed.
    void expect_consistent(const std::map<std::string, Bytes>& files) {
        // Faults still armed would otherwise hit the checks below.
        bench().controller(device_.id).clear_faults();
        std::vector<std::string> expected;
        for (const auto& [name, data] : files) {
            expected.push_back(name);
            EXPECT_EQ(exported(name), data) << name;
        }
        std::vector<std::string> listed = names();
        // The map hands out its names in sorted order, while the listing need not, so it is sorted
        // before comparing.
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, expected);
        EXPECT_EQ(add("probe", Bytes(700, 1)), 1);
        EXPECT_EQ(exported("probe"), Bytes(700, 1));
        EXPECT_EQ(remove("probe"), 1);
    }

    testsupport::TempDir dir_;
    int files_ = 0;
    sim::BenchDevice device_;
    char letter_ = 0;
};

TEST_F(ZoneDeviceTest, AFileLandsWhereTheTableSays) {
    const Bytes data = RandomBytes(1000, 1);
    ASSERT_EQ(add("a.bin", data), 1);
    const Bytes sector1 = StoredReservedSectors(bench(), device_.id, 1, 1);
    const Bytes entry = reserved::zone::BuildEntry("a.bin", 1000, 16);
    EXPECT_TRUE(std::equal(entry.begin(), entry.end(), sector1.begin()));
    // The entry for a five-letter name is 24 bytes long, so the end marker follows at 24 and 25.
    EXPECT_EQ(sector1[24], 0xFF);
    EXPECT_EQ(sector1[25], 0xFE);
    Bytes padded = data;
    // 1,000 bytes occupy two sectors, and the last 24 bytes of the second are stored as zeros.
    padded.resize(1024, 0);
    EXPECT_EQ(StoredReservedSectors(bench(), device_.id, 16, 2), padded);
    const Bytes header = StoredReservedSectors(bench(), device_.id, 0, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(header.data())), reserved::zone::kHeaderText);
    // Byte 48 of the header is the last data sector; with no tail that is the last sector of the
    // area, 2047.
    EXPECT_EQ(reserved::zone::Be32(header.data() + 48), kReserved - 1);

    EXPECT_EQ(QueryZoneFileSize("a.bin", 5, letter_), 1000u);
    Bytes second(1024, 0xEE);
    // Reads from the file's sector 1 and asks for five, but the file has only two. One sector is
    // copied, which is why a 1,024-byte buffer is enough.
    EXPECT_EQ(ReadZoneFileData(second.data(), 1, 5, "a.bin", letter_), 1);
    EXPECT_TRUE(std::equal(padded.begin() + 512, padded.end(), second.begin()));
    EXPECT_EQ(second[512], 0xEE);  // nothing past the file's last sector
    // A start past the end of the file still returns 1.
    EXPECT_EQ(ReadZoneFileData(second.data(), 9, 1, "a.bin", letter_), 1);
    EXPECT_EQ(exported("a.bin"), data);
    EXPECT_EQ(GetZoneFileListSize(letter_), 6);
}

// A file of more than one piece that ends inside a sector: the rest of the sector holds
// zeros, never the bytes of the piece before.
TEST_F(ZoneDeviceTest, TheLastSectorOfAFileIsPaddedWithZeros) {
    const Bytes data = RandomBytes(65536 + 1000, 2);
    ASSERT_EQ(add("long.bin", data), 1);
    Bytes padded = data;
    padded.resize(130 * 512, 0);
    EXPECT_EQ(StoredReservedSectors(bench(), device_.id, 16, 130), padded);
    EXPECT_EQ(exported("long.bin"), data);
}

// A host path that is one of the bench's own files (here its document, by name and by a
// symbolic link) is never opened for writing: the export fails and the bench still loads.
TEST_F(ZoneDeviceTest, AnExportNeverWritesOverTheBenchsFiles) {
    ASSERT_EQ(add("a", Bytes(700, 3)), 1);
    const std::filesystem::path document = bench().dir() / "bench.json";
    const Bytes before = ReadHostFile(document);
    std::vector<std::filesystem::path> paths{document};
    // Windows makes symbolic links for privileged users only (wine: for nobody).
    std::error_code no_link;
    std::filesystem::create_symlink(document, dir_ / "link", no_link);
#if !defined(_WIN32)
    ASSERT_FALSE(no_link) << no_link.message();
#endif
    if (!no_link) paths.push_back(dir_ / "link");
    for (const std::filesystem::path& path : paths) {
        ThreadDataStruct b = block("a", path);
        EXPECT_EQ(ExportZoneFile(&b), 0) << path;
    }
    EXPECT_EQ(ReadHostFile(document), before);
}

TEST_F(ZoneDeviceTest, NamesAndEmptyFiles) {
    bench().controller(device_.id).clear_trace();
    EXPECT_EQ(add(std::string(237, 'n'), Bytes(10, 1)), 0);
    // An overlong name has to be refused before any write command is sent.
    EXPECT_TRUE(Commands(bench(), device_.id, 0xD4).empty());
    EXPECT_EQ(add(std::string(236, 'n'), Bytes(10, 1)), 1);
    EXPECT_EQ(add(std::string(236, 'n'), Bytes(10, 2)), 0);  // already there
    EXPECT_EQ(add("empty", {}), 1);
    EXPECT_EQ(exported("empty"), Bytes{});
    EXPECT_EQ(QueryZoneFileSize("empty", 5, letter_), 0u);
    EXPECT_EQ(add("after", Bytes(10, 3)), 1);
    EXPECT_EQ(exported("after"), Bytes(10, 3));
    EXPECT_EQ(remove("missing"), 0);
}

TEST_F(ZoneDeviceTest, CompactionMakesRoomWhenOnlyTheGapsTogetherDo) {
    // 2,032 data sectors: four files of 400 sectors, the first and third removed.
    std::map<std::string, Bytes> files;
    // The files fill 16 to 1615, leaving 432 sectors at the end. Removing f0 and f2 opens two gaps
    // of 400, so 900 sectors fit in no single gap but do fit in the 1,232 together. Each file has
    // its own seed, so swapped contents would show up.
    for (int i = 0; i < 4; ++i) files["f" + std::to_string(i)] = RandomBytes(400 * 512, 10 + i);
    for (const auto& [name, data] : files) ASSERT_EQ(add(name, data), 1);
    ASSERT_EQ(remove("f0"), 1);
    ASSERT_EQ(remove("f2"), 1);
    files.erase("f0");
    files.erase("f2");
    files["big"] = RandomBytes(900 * 512, 20);
    ASSERT_EQ(add("big", files["big"]), 1);
    expect_consistent(files);
}

TEST_F(ZoneDeviceTest, CompactionOnARecordMovesFilesAndRewritesTheirEntries) {
    const Bytes a = RandomBytes(10 * 512, 5), b = RandomBytes(10 * 512, 6);
    // The data is put at 20 and 40 directly, because add() would have packed the files with no
    // gaps to close.
    ASSERT_EQ(WriteHiddenArea(letter_, 20, 10, a.data()), 1);
    ASSERT_EQ(WriteHiddenArea(letter_, 40, 10, b.data()), 1);
    Bytes table(15 * 512, 0);
    const Bytes ea = reserved::zone::BuildEntry("a", 5120, 20), eb = reserved::zone::BuildEntry("b", 5120, 40);
    std::copy(ea.begin(), ea.end(), table.begin());
    // An entry with a one-letter name is 20 bytes, so the second starts at 20 and the marker at
    // 40.
    std::copy(eb.begin(), eb.end(), table.begin() + 20);
    table[40] = 0xFF;
    table[41] = 0xFE;
    access::DiskFrame frame(letter_);
    ASSERT_EQ(CompactZoneTable(&frame.record(), table.data(), 1, 15, 16, kReserved - 1), 1);
    EXPECT_EQ(StoredReservedSectors(bench(), device_.id, 16, 10), a);
    EXPECT_EQ(StoredReservedSectors(bench(), device_.id, 26, 10), b);
    // The call updates the caller's table in memory as well as the one on the device, and the two
    // must agree.
    EXPECT_EQ(StoredReservedSectors(bench(), device_.id, 1, 15), table);
    // 255 bytes is the longest an entry can be.
    std::uint8_t entry[255] = {};
    ASSERT_EQ(FindZoneEntry(table.data(), static_cast<std::uint32_t>(table.size()), "b", 1, entry), 1);
    // With a one-letter name the first sector is at byte 10 and the last at 15. "a" now ends at
    // 25, so "b" takes 26 to 35.
    EXPECT_EQ(reserved::zone::Be32(entry + 10), 26u);
    EXPECT_EQ(reserved::zone::Be32(entry + 15), 35u);
    // An overlapping move: 16-35 down to 10 leaves the run whole at its new place.
    ASSERT_EQ(MoveHiddenSectors(&frame.record(), 16, 35, 10), 1);
    Bytes both = a;
    both.insert(both.end(), b.begin(), b.end());
    EXPECT_EQ(StoredReservedSectors(bench(), device_.id, 10, 20), both);
}

struct FaultCase {
    const char* name;
    std::uint8_t op;
    std::uint32_t after;  // matching commands let through before the fault
    std::uint32_t count;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class ZoneFaultTest : public ZoneDeviceTest, public ::testing::WithParamInterface<FaultCase> {};

// The compacting add of the test above, with one command of it failing: the add fails
// or succeeds, but the table always says where each file is.
TEST_P(ZoneFaultTest, AFailedAddLeavesAConsistentStore) {
    std::map<std::string, Bytes> files;
    for (int i = 0; i < 4; ++i) files["f" + std::to_string(i)] = RandomBytes(400 * 512, 30 + i);
    for (const auto& [name, data] : files) ASSERT_EQ(add(name, data), 1);
    ASSERT_EQ(remove("f0"), 1);
    ASSERT_EQ(remove("f2"), 1);
    files.erase("f0");
    files.erase("f2");
    const Bytes big = RandomBytes(900 * 512, 40);
    // Leaves only this add in the trace, so the search for an injected command below cannot match
    // anything earlier.
    bench().controller(device_.id).clear_trace();
    fault(GetParam().op, GetParam().after, GetParam().count);
    // The file is expected later only if the add reported success; after a failure the listing
    // must not contain it.
    if (add("big", big) == 1) files["big"] = big;
    const auto trace = Commands(bench(), device_.id);
    // Guards against a case that passes because its fault was never reached, for instance when the
    // number of commands changes.
    EXPECT_TRUE(std::any_of(trace.begin(), trace.end(), [](const auto& e) { return e.injected; }));
    expect_consistent(files);
}

// The add reads CID/WPRO and the table (D3), moves f1 (4 pieces) and f3 (4 pieces),
// writing the table after each, then writes big's data (8 pieces) and its entry.
const FaultCase kFaults[] = {
    {"FirstMoveReadFails", 0xD3, 3, 4},
    {"FirstMoveWriteFails", 0xD4, 1, 1},
    {"TableWriteAfterTheFirstMoveFails", 0xD4, 4, 1},
    {"SecondMoveFailsHalfWay", 0xD4, 7, 1},
    {"DataWriteFails", 0xD4, 12, 1},
    {"EntryWriteFails", 0xD4, 18, 1},
};

INSTANTIATE_TEST_SUITE_P(Faults, ZoneFaultTest, ::testing::ValuesIn(kFaults),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(ZoneDeviceTest, AReadTheDeviceRefusesFails) {
    const Bytes data = RandomBytes(3000, 2);
    ASSERT_EQ(add("r", data), 1);
    fault(0xD3, 2, 4);  // the data piece, all four attempts
    EXPECT_EQ(exported("r"), std::nullopt);
    // The export used up all four failures, so the fault is armed again for the read into memory.
    fault(0xD3, 2, 4);
    Bytes buffer(3000);
    ThreadDataStruct b = block("r");
    b.Buffer = buffer.data();
    b.Size = 3000;
    EXPECT_EQ(ReadZoneFile(&b), 0);
    expect_consistent({{"r", data}});
}

struct CraftCase {
    const char* name;
    std::function<void(Bytes& header, Bytes& table)> craft;
};

void PrintTo(const CraftCase& c, std::ostream* os) { *os << c.name; }

class ZoneCraftedTest : public ZoneDeviceTest, public ::testing::WithParamInterface<CraftCase> {};

// The zone starts out valid with one file, then the header or table is replaced through
// WriteHiddenArea, which stores the bytes as given.
TEST_P(ZoneCraftedTest, EveryOperationFailsAndNothingIsWritten) {
    ASSERT_EQ(add("a", Bytes(600, 1)), 1);
    Bytes header = StoredReservedSectors(bench(), device_.id, 0, 1);
    Bytes table = StoredReservedSectors(bench(), device_.id, 1, 15);
    GetParam().craft(header, table);
    ASSERT_EQ(WriteHiddenArea(letter_, 0, 1, header.data()), 1);
    ASSERT_EQ(WriteHiddenArea(letter_, 1, 15, table.data()), 1);
    // The writes that planted the bad sectors must not count in the check for 0xD4 below.
    bench().controller(device_.id).clear_trace();

    EXPECT_EQ(add("b", Bytes(10, 2)), 0);
    EXPECT_EQ(exported("a"), std::nullopt);
    EXPECT_EQ(remove("a"), 0);
    std::vector<char> list(100);
    EXPECT_EQ(GetZoneFileList(list.data(), 100, letter_), 0);
    Bytes buffer(4096);
    EXPECT_EQ(ReadZoneFileData(buffer.data(), 0, 8, "a", letter_), 0);
    EXPECT_TRUE(Commands(bench(), device_.id, 0xD4).empty());
    // Even a header or run that claims sector 900000 must not lead to a read outside the 2,048
    // reserved sectors.
    for (const auto& e : Commands(bench(), device_.id, 0xD3)) EXPECT_LT(CdbLba(e), kReserved);
}

// The one entry is 20 bytes, so filling from 20 wipes out the marker. Table byte 15 is the last
// sector of its run; header bytes 32 and 40 are the total and the last table sector.
const CraftCase kCrafted[] = {
    {"NoEndMarker", [](Bytes&, Bytes& t) { std::fill(t.begin() + 20, t.end(), std::uint8_t{0x11}); }},
    {"RunPastTheArea", [](Bytes&, Bytes& t) { reserved::zone::PutBe32(t.data() + 15, 900000); }},
    {"TotalPastTheArea", [](Bytes& h, Bytes&) { reserved::zone::PutBe32(h.data() + 32, 900000); }},
    {"TableRunsIntoTheData", [](Bytes& h, Bytes&) { reserved::zone::PutBe32(h.data() + 40, 5000); }},
};

INSTANTIATE_TEST_SUITE_P(Cases, ZoneCraftedTest, ::testing::ValuesIn(kCrafted),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(ZoneDeviceTest, WorkersReportByMessages) {
    const auto path = dir_ / "w";
    WriteHostFile(path, RandomBytes(200000, 3));
    ThreadDataStruct b = block("w", path);
    b.Window = kWindow;
    std::thread worker([&b] { AddZoneFileThread(&b); });
    // The worker writes to b, so it must be joined before Started is read and before b goes out of
    // scope.
    worker.join();
    EXPECT_EQ(b.Started, 1);
    std::vector<std::pair<std::uint32_t, std::uintptr_t>> seen;
    for (const auto& m : host().headless_messages().history()) seen.emplace_back(m.message, m.wparam);
    // 200,000 bytes take 391 sectors, written in four pieces. Progress is in tenths rounded down:
    // one piece of four gives 2, then 5, 7 and 10, after two opening zeros.
    const std::vector<std::pair<std::uint32_t, std::uintptr_t>> expected{
        {WM_TASK_PROGRESS, 0}, {WM_TASK_PROGRESS, 0},  {WM_TASK_PROGRESS, 2},       {WM_TASK_PROGRESS, 5},
        {WM_TASK_PROGRESS, 7}, {WM_TASK_PROGRESS, 10}, {WM_HIDDEN_WRITE_SUCCESS, 0}};
    EXPECT_EQ(seen, expected);

    ThreadDataStruct none = block("w", path);
    none.Window = kWindow;
    // No device has this letter, so the worker ends with the not-started message. The history
    // still holds the first worker's messages, so only the last one is checked.
    none.DriveLetter = 'Q';
    std::thread lost([&none] { DeleteZoneFileThread(&none); });
    lost.join();
    EXPECT_EQ(host().headless_messages().history().back().message, WM_TASK_NOT_STARTED);
}

// Uses the base fixture, as the setup above would fail on a device with no reserved sectors. The
// list size is 1 for such a device but 0 for a letter with no device, so callers can tell the two
// apart.
TEST_F(DeviceFixture, ADeviceWithoutAReservedAreaListsNothing) {
    const sim::BenchDevice d = add_with_layout(sim::Model::Older, Layout(0, 0));
    const char letter = letter_of(d);
    EXPECT_EQ(GetZoneFileListSize(letter), 1);
    access::DiskFrame frame(letter);
    EXPECT_EQ(InitReservedZone(&frame.record(), 0), 0);
    EXPECT_EQ(GetZoneFileListSize('Q'), 0);
}

}  // namespace
}  // namespace wqx::test
