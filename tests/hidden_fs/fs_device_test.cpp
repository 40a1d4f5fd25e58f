// The hidden file system on bench devices: the format's bytes, files and their units,
// the messages, injected faults, and device sectors that lie.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>

#include "access/disk_frame.h"
#include "reserved/fs_layout.h"
#include "reserved/reserved_job.h"
#include "tests/reserved/bench_layouts.h"
#include "tests/support/host_files.h"
#include "tests/support/temp_dir.h"
#include "wqx/codes.h"
#include "wqx/host.h"
#include "wqx/reserved.h"

namespace wqx::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint32_t kReserved = 65536;      // 32 MiB: units of 4 sectors, 2-byte links
// Unit u starts at sector kDataStart + 4 * u, so unit 0, the directory's first, is at 192 and unit
// 1 at 196.
constexpr std::uint32_t kDataStart = 128 + 64;  // the link table's 64 sectors follow the header area
constexpr WQX_HWND kWindow = 0x99;

using testsupport::ReadHostFile;
using testsupport::WriteHostFile;

// Joins the two bytes of a link, lowest first. It fits only stores with 2-byte links; 0 is a free
// unit and 0xFFFF ends a chain.
std::uint16_t Link(const Bytes& table, std::uint32_t unit) {
    return static_cast<std::uint16_t>(table[unit * 2] | table[unit * 2 + 1] << 8);
}

class FsDeviceTest : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        device_ = add_hidden_store(kReserved, 16);
        letter_ = letter_of(device_);
        bench().controller(device_.id).clear_trace();
    }

    int put(const std::string& name, const Bytes& data, WQX_HWND window = WQX_NO_WINDOW) {
        const auto path = dir_ / ("in-" + std::to_string(files_++));
        WriteHostFile(path, data);
        return FSWriteDataToHidden(path.string().c_str(), name.c_str(), 1, letter_, window);
    }

    std::optional<Bytes> get(const std::string& name) {
        const auto path = dir_ / ("out-" + std::to_string(files_++));
        if (FSReadDataFromHiddenSync(path.string().c_str(), name.c_str(), letter_) == 0) return std::nullopt;
        return ReadHostFile(path);
    }

    std::vector<std::string> names() {
        const int size = FSGetFileListSize(letter_);
        // At least one byte is kept so that the list has a real buffer even when the store is
        // empty and the size is 0.
        std::vector<char> list(static_cast<std::size_t>(std::max(size, 1)), 0);
        const int n = FSGetFileList(list.data(), static_cast<std::uint32_t>(list.size()), letter_);
        std::vector<std::string> out;
        // Items are "name, tab, size, terminator" back to back. The string constructor stops at
        // the terminator, so the step is the item's length plus one.
        for (std::size_t at = 0; at < static_cast<std::size_t>(n);) {
            const std::string item(list.data() + at);
            out.push_back(item.substr(0, item.find('\t')));
            at += item.size() + 1;
        }
        // The directory keeps records in slot order; sorting gives the key order of the map that
        // expect_consistent compares with.
        std::sort(out.begin(), out.end());
        return out;
    }

    // The position and length hold for kReserved only. A smaller store has a shorter table, and
    // this would then read data sectors as links.
    Bytes link_table() { return StoredReservedSectors(bench(), device_.id, 128, 64); }

    // Counts the links that are not 0. The directory's own units are included, so an empty store
    // gives 1.
    std::size_t used_units() {
        const Bytes t = link_table();
        std::size_t n = 0;
        for (std::uint32_t u = 0; u < t.size() / 2; ++u) n += Link(t, u) != 0;
        return n;
    }

    // Lets `after` commands with this opcode pass and then fails the next `count` of them.
    void fault(std::uint8_t op, std::uint32_t after, std::uint32_t count = 1) {
        bench().controller(device_.id).add_fault(sim::Fault{op, std::nullopt, after, count});
    }

    // Every file reads back, the list holds exactly them, and a further write and delete work.
    void expect_consistent(const std::map<std::string, Bytes>& files) {
        // A fault that has not fired yet would otherwise hit the reads below and look like a
        // broken store.
        bench().controller(device_.id).clear_faults();
        std::vector<std::string> expected;
        for (const auto& [name, data] : files) {
            expected.push_back(name);
            EXPECT_EQ(get(name), data) << name;
        }
        EXPECT_EQ(names(), expected);
        // The probe takes two units and a directory record, which shows that free space can still
        // be found and linked; deleting it leaves the files as they were.
        EXPECT_EQ(put("probe", Bytes(3000, 7)), 1);
        EXPECT_EQ(get("probe"), Bytes(3000, 7));
        EXPECT_EQ(FSDeleteDataFromHiddenSync("probe", letter_), 1);
    }

    testsupport::TempDir dir_;
    int files_ = 0;
    sim::BenchDevice device_;
    char letter_ = 0;
};

TEST_F(FsDeviceTest, TheFormatsBytes) {
    const Bytes header = StoredReservedSectors(bench(), device_.id, 0, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(header.data()), 15), "WQX FILE SYSTEM");
    const Bytes table = link_table();
    // The new directory is a chain of one unit, unit 0, and every other link is free.
    EXPECT_EQ(Link(table, 0), 0xFFFF);
    EXPECT_TRUE(std::all_of(table.begin() + 2, table.end(), [](std::uint8_t b) { return b == 0; }));
    access::DiskFrame frame(letter_);
    FSParameters p{};
    ASSERT_EQ(FSGetParameters(&frame.record(), &p), 1);
    EXPECT_EQ(p.PhySize, kReserved);
    EXPECT_EQ(p.HexAreaSize, 16u);
    EXPECT_EQ(p.HexAreaStart, kReserved - 16);
    std::uint32_t first = 0, last = 0;
    EXPECT_EQ(FSGetHexArea(&frame.record(), &first, &last), 1);
    // The hex area takes the last 16 sectors, and both ends are inclusive: 65520 to 65535.
    EXPECT_EQ(first, kReserved - 16);
    EXPECT_EQ(last, kReserved - 1);
    EXPECT_EQ(FSGetFileListSize(letter_), 0);
}

TEST_F(FsDeviceTest, FormatsWithoutADataAreaWriteNothing) {
    // The requested hex area leaves 3 sectors for data, one less than a unit. The refusal has to
    // come before the first D4 command, or the existing store would be damaged.
    EXPECT_EQ(FSFormatDisk(kReserved - 128 - 64 - 3, letter_), 0);
    EXPECT_EQ(FSFormatDisk(kReserved, letter_), 0);
    EXPECT_TRUE(Commands(bench(), device_.id, 0xD4).empty());
    EXPECT_EQ(FSFormatDisk(0, 'Q'), 0);
}

TEST_F(FsDeviceTest, FilesTakeWholeUnitsAndComeBackExactly) {
    const Bytes data = RandomBytes(5000, 1);
    ASSERT_EQ(put("five", data), 1);
    const Bytes table = link_table();
    // 5000 bytes need three units of 2048. Unit 0 is the directory's, so the chain is 1, 2, 3 and
    // then the end mark.
    EXPECT_EQ(Link(table, 1), 2);
    EXPECT_EQ(Link(table, 2), 3);
    EXPECT_EQ(Link(table, 3), 0xFFFF);
    EXPECT_EQ(StoredReservedSectors(bench(), device_.id, kDataStart + 4, 9).size(), 9u * 512);
    EXPECT_EQ(get("five"), data);
    EXPECT_EQ(FSQueryFileSize(letter_, "five"), 5000u);

    Bytes part(100, 0xEE);
    // Only 50 of the 100 requested bytes exist. The call still succeeds, and the rest of the
    // buffer keeps its 0xEE.
    EXPECT_EQ(FSReadHiddenData(part.data(), 4950, 100, "five", letter_), 1);
    EXPECT_TRUE(std::equal(data.begin() + 4950, data.end(), part.begin()));
    EXPECT_EQ(part[50], 0xEE);  // nothing past the file's size

    ASSERT_EQ(put("empty", {}), 1);
    // An empty file has a record of its own, so reading it succeeds with no bytes instead of
    // failing like a missing name.
    EXPECT_EQ(get("empty"), Bytes{});
    const std::string long_name(200, 'L');
    ASSERT_EQ(put(long_name, Bytes(10, 2)), 1);
    EXPECT_EQ(get(long_name), Bytes(10, 2));
    EXPECT_EQ(put(std::string(260, 'x'), Bytes(10, 2)), 0);
    EXPECT_EQ(get("missing"), std::nullopt);
    EXPECT_EQ(FSDeleteDataFromHiddenSync("missing", letter_), 0);
    EXPECT_EQ(FSDeleteDataFromHiddenSync("five", letter_), 1);
    // Deleting frees the links as well as the record; otherwise the units would be lost to later
    // files.
    EXPECT_EQ(Link(link_table(), 1), 0);
    expect_consistent({{"empty", {}}, {long_name, Bytes(10, 2)}});
}

// A file of more than one piece whose last unit it only begins: the rest of that unit
// holds zeros, never the bytes of the piece before.
TEST_F(FsDeviceTest, TheLastUnitOfAFileIsPaddedWithZeros) {
    const Bytes data = RandomBytes(65536 + 1000, 3);
    ASSERT_EQ(put("long", data), 1);
    Bytes padded = data;
    padded.resize(33 * 2048, 0);  // 33 units of 4 sectors, from unit 1 on
    EXPECT_EQ(StoredReservedSectors(bench(), device_.id, kDataStart + 4, 33 * 4), padded);
    EXPECT_EQ(get("long"), data);
}

// A range that starts at or past the file's end holds nothing of it: the read copies
// nothing and succeeds, as for a range that runs past the end.
TEST_F(FsDeviceTest, ARangeFromPastTheEndCopiesNothing) {
    const Bytes data = RandomBytes(5000, 4);
    ASSERT_EQ(put("five", data), 1);
    const struct { std::uint32_t offset, count; } cases[] = {{5000, 10}, {5001, 1}, {70000, 100}, {0xFFFFFF00u, 0x200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        Bytes part(64, 0xEE);
        EXPECT_EQ(FSReadHiddenData(part.data(), c.offset, std::min<std::uint32_t>(c.count, 64), "five", letter_), 1);
        EXPECT_EQ(part, Bytes(64, 0xEE));
    }
}

TEST_F(FsDeviceTest, AWriteUnderAnExistingNameReplacesTheFile) {
    ASSERT_EQ(put("a", RandomBytes(20000, 1)), 1);
    const std::size_t used = used_units();
    ASSERT_EQ(put("a", RandomBytes(9000, 2)), 1);
    EXPECT_EQ(get("a"), RandomBytes(9000, 2));
    // 20000 bytes take 10 units and 9000 take 5, so replacing the file must give back the old
    // chain and not just add the new one.
    EXPECT_EQ(used_units(), used - 10 + 5);
    expect_consistent({{"a", RandomBytes(9000, 2)}});
}

TEST_F(FsDeviceTest, AFileThatFitsOnlyInTheOldOnesUnitsStillReplacesIt) {
    // A 4 MiB area: 2,014 units of 2 KiB, the directory's one of them; the first file
    // takes all but 100 of the others.
    device_ = add_with_layout(sim::Model::Older, Layout(0, 8192));
    letter_ = letter_of(device_);
    ASSERT_EQ(FSFormatDisk(0, letter_), 1);
    // The link table for 8192 sectors takes 8 sectors, so (8192 - 128 - 8) / 4 gives 2014 units,
    // and the directory holds one of them.
    const std::uint32_t units = 2014 - 1;
    const Bytes big(std::size_t{units - 100} * 2048, 0x5A);
    ASSERT_EQ(put("big", big), 1);
    // The new file needs 1963 units while only 100 are free. It fits only if the 1913 units of the
    // old file are counted as available too.
    const Bytes other = RandomBytes(std::size_t{units - 50} * 2048, 3);
    ASSERT_EQ(put("big", other), 1);
    EXPECT_EQ(get("big"), other);
}

TEST_F(FsDeviceTest, TheDirectoryGrowsByAUnitWhenItIsFull) {
    std::map<std::string, Bytes> files;
    // A directory unit of 2048 bytes has 64 slots of 32 bytes, so the 65th one-slot record is the
    // first that needs another unit.
    for (int i = 0; i < 65; ++i) {
        const std::string name = "file-" + std::to_string(100 + i);  // 8 bytes: one slot each
        files[name] = Bytes(10, static_cast<std::uint8_t>(i));
        ASSERT_EQ(put(name, files[name]), 1) << name;
    }
    // Units 1-64 hold the files; the 65th record went into the lowest free unit, which
    // became the directory's second unit.
    const Bytes table = link_table();
    EXPECT_EQ(Link(table, 0), 65);
    EXPECT_EQ(Link(table, 65), 0xFFFF);
    expect_consistent(files);
}

TEST_F(FsDeviceTest, WorkersReportByMessagesWithTheName) {
    const Bytes data = RandomBytes(200000, 4);
    const auto path = dir_ / "w";
    WriteHostFile(path, data);
    ASSERT_EQ(FSWriteDataToHidden(path.string().c_str(), "w", 0, letter_, kWindow), 1);
    reserved::WaitForReservedWorkers();
    std::vector<std::uintptr_t> progress;
    std::uint32_t end = 0;
    for (const auto& m : host().headless_messages().history()) {
        if (m.message == WM_TASK_PROGRESS) progress.push_back(m.wparam);
        if (m.message == WM_HIDDEN_WRITE_SUCCESS) {
            end = m.message;
            EXPECT_STREQ(reinterpret_cast<const char*>(m.wparam), "w");
        }
    }
    EXPECT_EQ(end, WM_HIDDEN_WRITE_SUCCESS);
    EXPECT_EQ(progress, (std::vector<std::uintptr_t>{0, 0, 2, 5, 7, 9, 10}));

    host().headless_messages().clear_history();
    const auto out = dir_ / "back";
    ASSERT_EQ(FSReadDataFromHidden(out.string().c_str(), "w", 0, letter_, kWindow), 1);
    reserved::WaitForReservedWorkers();
    EXPECT_EQ(ReadHostFile(out), data);
    EXPECT_EQ(host().headless_messages().history().back().message, WM_HIDDEN_READ_SUCCESS);

    host().headless_messages().clear_history();
    ASSERT_EQ(FSDeleteDataFromHidden("w", 0, 'Q', kWindow), 1);
    reserved::WaitForReservedWorkers();
    ASSERT_EQ(host().headless_messages().history().size(), 1u);
    EXPECT_EQ(host().headless_messages().history()[0].message, WM_TASK_NOT_STARTED);
}

// A caller of the public interface waits for the transfers it started, as it does for
// image updates, before it reads their outcome or lets the host go.
TEST_F(FsDeviceTest, ThePublicWaitCoversTheTransfers) {
    const auto path = dir_ / "big";
    WriteHostFile(path, RandomBytes(400000, 5));
    ASSERT_EQ(FSWriteDataToHidden(path.string().c_str(), "big", 0, letter_, kWindow), 1);
    WQXWaitForWorkers();
    EXPECT_EQ(WQXWorkersRunning(), 0);
    const auto history = host().headless_messages().history();
    EXPECT_TRUE(std::any_of(history.begin(), history.end(),
                            [](const auto& m) { return m.message == WM_HIDDEN_WRITE_SUCCESS; }));
}

TEST_F(FsDeviceTest, AnEmptyFilesProgressEndsAtTen) {
    ASSERT_EQ(put("empty", {}), 1);
    const auto out = dir_ / "empty-back";
    ASSERT_EQ(FSReadDataFromHidden(out.string().c_str(), "empty", 1, letter_, kWindow), 1);
    std::vector<std::uint32_t> seen;
    for (const auto& m : host().headless_messages().history())
        seen.push_back(m.message == WM_TASK_PROGRESS ? static_cast<std::uint32_t>(m.wparam) : m.message);
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{10, WM_HIDDEN_READ_SUCCESS}));
    EXPECT_TRUE(std::filesystem::exists(out));
    EXPECT_EQ(std::filesystem::file_size(out), 0u);
}

struct FaultCase {
    const char* name;
    std::uint8_t op;
    std::uint32_t after;
    std::uint32_t count;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// The parameter comes in through WithParamInterface because the fixture already derives from the
// GoogleTest base class; TestWithParam would bring in a second copy of it.
class FsFaultTest : public FsDeviceTest, public ::testing::WithParamInterface<FaultCase> {};

// Replacing "a" (10 units) with a new "a" of 40 units, one command failing: the write
// fails or succeeds, but "a" is always whole, old or new.
TEST_P(FsFaultTest, AFailedWriteLeavesAConsistentStore) {
    const Bytes old_a = RandomBytes(20000, 5), new_a = RandomBytes(80000, 6);
    ASSERT_EQ(put("a", old_a), 1);
    ASSERT_EQ(put("b", Bytes(100, 1)), 1);
    const std::size_t used = used_units();
    bench().controller(device_.id).clear_trace();
    // Counting starts after the setup writes. In LinkTableWriteFails, for example, both data
    // pieces pass and the third D4 fails.
    fault(GetParam().op, GetParam().after, GetParam().count);
    const int result = put("a", new_a);
    const auto trace = Commands(bench(), device_.id);
    // A fault that never fired would let the case pass without proving anything. The trace is
    // taken before expect_consistent adds further commands.
    EXPECT_TRUE(std::any_of(trace.begin(), trace.end(), [](const auto& e) { return e.injected; }));
    // A failed write takes back the units it linked.
    if (result == 0) {
        EXPECT_EQ(used_units(), used);
    }
    expect_consistent({{"a", result == 1 ? new_a : old_a}, {"b", Bytes(100, 1)}});
}

// The write reads header, link table and directory (D3), then writes 2 data pieces, the
// link table, the directory, the link table again (D4).
const FaultCase kFaults[] = {
    {"DirectoryReadFails", 0xD3, 2, 4},  {"DataWriteFails", 0xD4, 1, 1},          {"LinkTableWriteFails", 0xD4, 2, 1},
    {"DirectoryWriteFails", 0xD4, 3, 1}, {"FreeingTheOldUnitsFails", 0xD4, 4, 1},
};

INSTANTIATE_TEST_SUITE_P(Faults, FsFaultTest, ::testing::ValuesIn(kFaults),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(FsDeviceTest, AReadTheDeviceRefusesFails) {
    const Bytes data = RandomBytes(100000, 7);
    ASSERT_EQ(put("r", data), 1);
    fault(0xD3, 4, 4);  // the second data piece
    EXPECT_EQ(get("r"), std::nullopt);
    // Three D3 commands read the header, the link table and the directory, so the fourth is the
    // first to read file data.
    fault(0xD3, 3, 4);
    Bytes buffer(1000);
    EXPECT_EQ(FSReadHiddenData(buffer.data(), 0, 1000, "r", letter_), 0);
    expect_consistent({{"r", data}});
}

// A chain that ends before its record's size: the bytes it lacks are not zeros of the
// file, so a read that needs them fails; one inside the chain still works.
TEST_F(FsDeviceTest, AChainShorterThanItsRecordFailsTheReadsThatPassItsEnd) {
    const Bytes data = RandomBytes(5000, 9);
    ASSERT_EQ(put("a", data), 1);
    Bytes table = link_table();
    std::uint32_t first = 1;
    while (Link(table, first) == 0) ++first;
    table[first * 2] = table[first * 2 + 1] = 0xFF;  // the chain ends after its first unit
    ASSERT_EQ(WriteHiddenArea(letter_, 128, 1, table.data()), 1);

    EXPECT_EQ(get("a"), std::nullopt);
    Bytes buffer(5000);
    EXPECT_EQ(FSReadHiddenData(buffer.data(), 0, 5000, "a", letter_), 0);
    EXPECT_EQ(FSReadHiddenData(buffer.data(), 0, 1000, "a", letter_), 1);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 1000, buffer.begin()));
}

// A header that names a link table of nearly the whole area over a data area of four
// units: only the sector that holds those four links is read, not 32 MiB of table.
TEST_F(FsDeviceTest, WhatIsReadFollowsTheDataAreaNotTheTablesSize) {
    Bytes header = StoredReservedSectors(bench(), device_.id, 0, 1);
    const std::uint32_t data_sectors = 16, table_sectors = kReserved - 128 - data_sectors - 16;
    const std::pair<std::size_t, std::uint32_t> fields[] = {{96, table_sectors}, {128, data_sectors}};
    for (const auto& [at, value] : fields) {
        header[at] = 4;
        for (int i = 0; i < 4; ++i) header[at + 1 + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
    ASSERT_EQ(WriteHiddenArea(letter_, 0, 1, header.data()), 1);
    {
        access::DiskFrame frame(letter_);
        FSParameters p{};
        ASSERT_EQ(FSGetParameters(&frame.record(), &p), 1);  // a header the library takes
        EXPECT_EQ(p.LinkerBufSize, table_sectors);
    }
    bench().controller(device_.id).clear_trace();
    FSGetFileListSize(letter_);
    std::uint64_t sectors = 0;
    for (const auto& e : Commands(bench(), device_.id, 0xD3)) sectors += CdbCount(e);
    EXPECT_LE(sectors, 16u);
}

// The offset in the directory's first unit of the record named `name` (a one-byte name).
std::size_t RecordAt(const Bytes& directory, char name) {
    for (std::size_t at = 0; at + 32 <= directory.size(); at += 32)
        if ((directory[at] == 0x40 || directory[at] == 0x80) && directory[at + 3] == name) return at;
    ADD_FAILURE() << "no record " << name;
    return 0;
}

// A record whose chain starts at the directory's unit, or at another file's units: a
// replace or a delete of it would free what is not its own. Both are refused and every
// other file stays whole.
TEST_F(FsDeviceTest, UnitsAnotherChainOwnsAreNeverFreed) {
    const Bytes a = RandomBytes(5000, 11);
    for (const std::uint8_t first_of_b : {std::uint8_t{0}, std::uint8_t{1}}) {
        SCOPED_TRACE(int{first_of_b});
        ASSERT_EQ(put("a", a), 1);
        ASSERT_EQ(put("b", Bytes(100, 5)), 1);
        Bytes directory = StoredReservedSectors(bench(), device_.id, kDataStart, 1);
        const std::size_t b = RecordAt(directory, 'b');
        directory[b + 24] = first_of_b;  // the directory's unit 0, or the first unit of "a"
        directory[b + 25] = 0;
        ASSERT_EQ(WriteHiddenArea(letter_, kDataStart, 1, directory.data()), 1);

        EXPECT_EQ(put("b", Bytes(10, 6)), 0);
        EXPECT_EQ(FSDeleteDataFromHiddenSync("b", letter_), 0);
        EXPECT_EQ(get("a"), a);
        EXPECT_EQ(names(), (std::vector<std::string>{"a", "b"}));
        ASSERT_EQ(FSFormatDisk(16, letter_), 1);
    }
}

struct CraftCase {
    const char* name;
    std::uint32_t sector;  // the sector `craft` changes
    std::function<void(Bytes& sector)> craft;
    bool whole_store;  // no file can be written either (else only "a" is broken)
};

void PrintTo(const CraftCase& c, std::ostream* os) { *os << c.name; }

// Runs the operations on a store in which one sector has been changed. A real file is stored
// first, so the damage sits in structures that the operations have to follow.
class FsCraftedTest : public FsDeviceTest, public ::testing::WithParamInterface<CraftCase> {};

TEST_P(FsCraftedTest, EveryOperationFailsAndNothingIsWritten) {
    ASSERT_EQ(put("a", Bytes(5000, 1)), 1);
    const CraftCase& c = GetParam();
    Bytes sector = StoredReservedSectors(bench(), device_.id, c.sector, 1);
    c.craft(sector);
    // The raw sector write works by position and does not need a readable store. It goes to the
    // device as well, so the trace is cleared after it.
    ASSERT_EQ(WriteHiddenArea(letter_, c.sector, 1, sector.data()), 1);
    bench().controller(device_.id).clear_trace();

    EXPECT_EQ(put("a", Bytes(10, 2)), 0);
    EXPECT_EQ(get("a"), std::nullopt);
    Bytes buffer(5000);
    EXPECT_EQ(FSReadHiddenData(buffer.data(), 0, 5000, "a", letter_), 0);
    EXPECT_EQ(FSDeleteDataFromHiddenSync("a", letter_), 0);
    // "b" is tried only where it must fail; a store with just one broken chain could accept it,
    // and that write would upset the check for D4 below.
    if (c.whole_store) {
        EXPECT_EQ(put("b", Bytes(10, 2)), 0);
    }
    EXPECT_TRUE(Commands(bench(), device_.id, 0xD4).empty());
    // Reads must stay inside the reserved area as well: a size or link taken from the damaged
    // sector may not become a sector number beyond it.
    for (const auto& e : Commands(bench(), device_.id, 0xD3)) EXPECT_LT(CdbLba(e), kReserved);
}

const CraftCase kCrafted[] = {
    {"LinkWidthZero", 0, [](Bytes& s) { s[15] = 0; }, true},
    {"DataAreaPastTheReservedArea", 0,
     [](Bytes& s) {
         // A counted number of four bytes, 7F FF FF FF, claims 2147483647 data sectors where the
         // whole area has 65536.
         s[128] = 4;
         s[129] = 0x7F;
         s[130] = s[131] = s[132] = 0xFF;
     },
     true},
    {"ChainLoops", 128, [](Bytes& s) { s[3 * 2] = 1; }, false},
    {"ChainLeavesTheDataArea", 128,
     [](Bytes& s) {
         // Link 2 becomes 0xFFF0, unit 65520, while the data area has only 16332 units.
         s[2 * 2] = 0xF0;
         s[2 * 2 + 1] = 0xFF;
     },
     false},
    {"DirectoryChainBroken", 128, [](Bytes& s) { s[0] = s[1] = 0; }, true},
    {"RecordRunsPastItsUnit", kDataStart + 3,
     [](Bytes& s) {
         // This is the last slot of the directory's first unit. A 200-byte name needs 11 slots and
         // would run on into the following unit, which belongs to a file.
         s[480] = 0x40;
         s[482] = 200;
     },
     true},
};

INSTANTIATE_TEST_SUITE_P(Cases, FsCraftedTest, ::testing::ValuesIn(kCrafted),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(DeviceFixture, NewerControllersTakeTheReservedSizeFromTheirWproBlock) {
    // 64 MiB: the CID field holds only the low 16 bits (0) of 131,072 sectors.
    const sim::BenchDevice d = add_with_layout(sim::Model::M4190QT, Layout(0, 131072), 256ull * 2048);
    access::DiskFrame frame(letter_of(d));
    // The low half of 131072 is 0, so a capacity taken from the CID field would be no area at all.
    EXPECT_EQ(FSGetCapacity(&frame.record()), 131072u);
    EXPECT_EQ(FSFormat(&frame.record(), 0), 1);
    FSParameters p{};
    ASSERT_EQ(FSGetParameters(&frame.record(), &p), 1);
    EXPECT_EQ(p.PhySize, 131072u);
    // 131072 / 4 gives 32768 units, whose 2-byte links fill 128 sectors.
    EXPECT_EQ(p.LinkerBufSize, 128u);
}

}  // namespace
}  // namespace wqx::test
