// The functions below the hidden file system's file operations, through the public C
// interface: counted numbers and records on bytes, run lists, and chains, units and
// records on a bench device, with what a caller gives checked before anything is sent.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "access/disk_frame.h"
#include "tests/reserved/bench_layouts.h"
#include "tests/support/host_files.h"
#include "tests/support/temp_dir.h"
#include "wqx/reserved.h"

namespace wqx::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint32_t kRecordsReserved = 65536;  // units of 4 sectors, 2-byte links, link table at 128-191

TEST(FsCountedValues, LengthByteThenTheValueMostSignificantFirst) {
    const struct {
        std::uint32_t value;
        Bytes stored;
    } cases[] = {{0, {0}}, {255, {1, 0xFF}}, {256, {2, 1, 0}}, {65536, {3, 1, 0, 0}}, {0x01020304, {4, 1, 2, 3, 4}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Bytes header(512, 0xEE);
        FSPutCountedValue(header.data(), c.value, 32);
        EXPECT_EQ(Bytes(header.begin() + 32, header.begin() + 32 + static_cast<std::ptrdiff_t>(c.stored.size())),
                  c.stored);
        EXPECT_EQ(header[32 + c.stored.size()], 0xEE);
        EXPECT_EQ(FSCountBytes(c.value), c.stored.size() - 1);
        EXPECT_EQ(FSGetCountedValue(header.data(), 32), c.value);
    }
}

TEST(FsCountedValues, NothingIsReadOrWrittenPastTheSector) {
    Bytes header(512, 0);
    FSPutCountedValue(header.data(), 0x01020304, 508);  // would end at byte 512
    EXPECT_EQ(header, Bytes(512, 0));
    FSPutCountedValue(header.data(), 7, 600);
    EXPECT_EQ(header, Bytes(512, 0));
    header[511] = 2;  // a count whose bytes lie past the sector
    EXPECT_EQ(FSGetCountedValue(header.data(), 511), 0u);
    header[100] = 5;  // more bytes than a value has
    EXPECT_EQ(FSGetCountedValue(header.data(), 100), 0u);
    EXPECT_EQ(FSGetCountedValue(header.data(), 4000), 0u);
}

TEST(FsRecords, NamesPast13BytesTakeContinuationSlots) {
    const struct {
        std::uint32_t length, bytes;
    } cases[] = {{1, 32}, {13, 32}, {14, 64}, {33, 64}, {34, 96}, {259, 32 * 14}};
    for (const auto& c : cases) EXPECT_EQ(FSRecordSize(c.length), c.bytes) << c.length;

    Bytes record(64, 0xEE);
    ASSERT_EQ(FSBuildRecord(record.data(), 5000, "fourteen-bytes", 7, 0), 64u);
    EXPECT_EQ(record[0], 0x40);
    EXPECT_EQ(record[2], 14);
    EXPECT_EQ(std::memcmp(record.data() + 3, "fourteen-byte", 13), 0);
    EXPECT_EQ(record[24], 7);
    EXPECT_EQ(record[28] | record[29] << 8, 5000);
    EXPECT_EQ(record[32], 0xE0);
    EXPECT_EQ(record[33], 1);
    EXPECT_EQ(record[34], 1);
    EXPECT_EQ(record[35], 's');
    EXPECT_EQ(FSBuildRecord(record.data(), 0, "x", 0, 1), 32u);
    EXPECT_EQ(record[0], 0x80);
    EXPECT_EQ(FSBuildRecord(record.data(), 0, std::string(260, 'n').c_str(), 0, 0), 0u);
}

class FsRecordsOnDevice : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        device_ = add_hidden_store(kRecordsReserved, 0);
        letter_ = letter_of(device_);
        const auto path = dir_ / "five";
        testsupport::WriteHostFile(path, data_);
        ASSERT_EQ(FSWriteDataToHiddenSync(path.string().c_str(), "five", letter_), 1);  // units 1 to 3
        frame_.emplace(letter_);
        ASSERT_TRUE(frame_->opened());
        ASSERT_EQ(FSGetParameters(record(), &p_), 1);
    }
    void TearDown() override {
        FSFreeRuns(&runs_);
        frame_.reset();
        DeviceFixture::TearDown();
    }

    DiskInfo* record() { return &frame_->record(); }
    Bytes links(std::uint32_t first, std::uint32_t count) {
        const Bytes t = StoredReservedSectors(bench(), device_.id, 128, 1);
        Bytes out;
        for (std::uint32_t u = first; u < first + count; ++u) {
            out.push_back(t[u * 2]);
            out.push_back(t[u * 2 + 1]);
        }
        return out;
    }
    std::vector<std::pair<std::int32_t, std::uint32_t>> listed() const {
        std::vector<std::pair<std::int32_t, std::uint32_t>> out;
        for (const FSRun* n = &runs_; n != nullptr && n->StartUnit >= 0; n = n->Next)
            out.emplace_back(n->StartUnit, n->UnitCount);
        return out;
    }

    testsupport::TempDir dir_;
    Bytes data_ = RandomBytes(5000, 3);
    sim::BenchDevice device_;
    char letter_ = 0;
    std::optional<access::DiskFrame> frame_;
    FSParameters p_{};
    FSRun runs_{-1, 0, 0, 0, 0, nullptr};
};

TEST_F(FsRecordsOnDevice, AFilesChainReadsAsRunsAndItsBytesFromThem) {
    ASSERT_EQ(FSReadChain(record(), 1, &runs_, &p_), 1);
    EXPECT_EQ(listed(), (std::vector<std::pair<std::int32_t, std::uint32_t>>{{1, 3}}));
    EXPECT_EQ(FSRunSectors(&runs_, p_.FileSaveUnit), 12u);
    Bytes part(100, 0xEE);
    ASSERT_EQ(FSReadFileToMemory(record(), part.data(), 4950, 100, &runs_, &p_), 1);
    EXPECT_TRUE(std::equal(data_.begin() + 4950, data_.end(), part.begin()));
    // A free entry breaks the chain: the runs hold what was reached.
    EXPECT_EQ(FSReadChain(record(), 10, &runs_, &p_), 0);
}

TEST_F(FsRecordsOnDevice, AllocationTakesTheLowestFreeUnitsAndLinkingWritesThem) {
    ASSERT_EQ(FSAllocUnits(record(), 0, &runs_, &p_, 0, nullptr, 0), 1);
    EXPECT_EQ(listed(), (std::vector<std::pair<std::int32_t, std::uint32_t>>{{4, 1}}));
    std::int32_t skip = 5;
    ASSERT_EQ(FSAllocUnits(record(), 2 * 2048, &runs_, &p_, 1, &skip, 0), 1);  // 4 stays, 5 is left out
    EXPECT_EQ(listed(), (std::vector<std::pair<std::int32_t, std::uint32_t>>{{4, 1}, {6, 2}}));
    EXPECT_EQ(skip, 7);
    EXPECT_EQ(links(4, 4), Bytes(8, 0));  // nothing written yet

    ASSERT_EQ(FSWriteChain(record(), &runs_, &p_, 0), 1);
    EXPECT_EQ(links(4, 4), (Bytes{6, 0, 0, 0, 7, 0, 0xFF, 0xFF}));
    ASSERT_EQ(FSWriteChain(record(), &runs_, &p_, 1), 1);
    EXPECT_EQ(links(4, 4), Bytes(8, 0));
}

// Units past the data area and parameters the reserved area cannot hold are refused
// before a sector is written.
TEST_F(FsRecordsOnDevice, WhatLiesOutsideTheAreaIsRefused) {
    const Bytes table = StoredReservedSectors(bench(), device_.id, 128, 64);
    FSRun far{1000000, 2, 0, 0, 0, nullptr};
    EXPECT_EQ(FSWriteChain(record(), &far, &p_, 0), 0);
    EXPECT_EQ(FSClearUnit(record(), 1000000, &p_), 0);
    FSParameters larger = p_;
    larger.DataAreaSize = 0xFFFFFF00u;
    FSRun one{4, 1, 0, 0, 0, nullptr};
    EXPECT_EQ(FSWriteChain(record(), &one, &larger, 0), 0);
    EXPECT_EQ(FSReadChain(record(), 1, &runs_, &larger), 0);
    EXPECT_EQ(FSWriteChain(record(), &one, nullptr, 0), 0);
    const std::uint8_t bytes[32] = {};
    EXPECT_EQ(FSWriteRecord(record(), kRecordsReserved - 1, 500, bytes, 32), 0);  // would run into a sector past the end
    EXPECT_EQ(FSWriteRecord(record(), 0, 512, bytes, 1), 0);
    EXPECT_EQ(StoredReservedSectors(bench(), device_.id, 128, 64), table);
    Bytes part(16, 0xEE);
    EXPECT_EQ(FSReadFileToMemory(record(), part.data(), 0, 16, &far, &p_), 0);
    EXPECT_EQ(part, Bytes(16, 0xEE));
}

TEST_F(FsRecordsOnDevice, ARecordIsWrittenAcrossASectorBoundary) {
    Bytes record_bytes(64);
    ASSERT_EQ(FSBuildRecord(record_bytes.data(), 1, "fourteen-bytes", 9, 0), 64u);
    const std::uint32_t sector = 128 + 64 + 1;  // the directory's second sector
    ASSERT_EQ(FSWriteRecord(record(), sector, 480, record_bytes.data(), 64), 1);
    const Bytes stored = StoredReservedSectors(bench(), device_.id, sector, 2);
    EXPECT_TRUE(std::equal(record_bytes.begin(), record_bytes.end(), stored.begin() + 480));
}

// The steps of a delete and a write, one entry point at a time.
TEST_F(FsRecordsOnDevice, TheDirectoryIsSearchedClearedAndWrittenBackRunByRun) {
    const std::uint32_t dir_sector = 128 + 64;
    std::uint32_t state = 9, sector = 0, offset = 0;
    ASSERT_EQ(FSFindRecordSpace(record(), 64, &p_, &state, &sector, &offset, &runs_, 0), 0);
    EXPECT_EQ(sector, dir_sector);
    EXPECT_EQ(offset, 32u);  // the slot after the record of "five"
    EXPECT_NE(FSFindRecordSpace(record(), 4096, &p_, &state, &sector, &offset, &runs_, 1), 0);
    EXPECT_EQ(state, 0u);  // the directory's one unit could not hold it however it were used

    Bytes directory(FSRunSectors(&runs_, p_.FileSaveUnit) * 512);
    std::uint32_t at = 99, size = 0;
    ASSERT_EQ(FSFindRecord(record(), "five", &runs_, &p_, directory.data(), &at, &size), 1);
    EXPECT_EQ(at, 0u);
    EXPECT_EQ(size, 5000u);
    EXPECT_EQ(runs_.EndOffset, 2047u);
    EXPECT_EQ(FSFindRecord(record(), "missing", &runs_, &p_, directory.data(), &at, nullptr), -1);
    EXPECT_EQ(FSClearRecord(&runs_, directory.data(), 32), 0);  // no record there
    ASSERT_NE(FSClearRecord(&runs_, directory.data(), 0), 0);
    EXPECT_EQ(runs_.Dirty, 1);
    ASSERT_EQ(FSWriteDirtyRuns(record(), &runs_, &p_, directory.data()), 1);
    EXPECT_EQ(runs_.Dirty, 0);
    EXPECT_EQ(FSGetFileSize(record(), "five"), 0u);
}

TEST_F(FsRecordsOnDevice, FileDataGoesFromAHostFileIntoUnitsAndBack) {
    const Bytes data = RandomBytes(70000, 8);
    const auto in = dir_ / "in", out = dir_ / "out";
    testsupport::WriteHostFile(in, data);
    ASSERT_EQ(FSAllocUnits(record(), static_cast<std::uint32_t>(data.size()), &runs_, &p_, 0, nullptr, 1), 1);
    ASSERT_EQ(FSWriteFileData(record(), &runs_, &p_, in.string().c_str(), WQX_NO_WINDOW), 1);
    ASSERT_EQ(
        FSReadFileToHost(record(), out.string().c_str(), static_cast<std::uint32_t>(data.size()), &runs_, &p_, WQX_NO_WINDOW),
        1);
    EXPECT_EQ(testsupport::ReadHostFile(out), data);
    // A chain shorter than the size, and a host file larger than the units, are refused.
    EXPECT_EQ(FSReadFileToHost(record(), out.string().c_str(), 80 * 1024, &runs_, &p_, WQX_NO_WINDOW), 0);
    testsupport::WriteHostFile(in, RandomBytes(80 * 1024, 9));
    EXPECT_EQ(FSWriteFileData(record(), &runs_, &p_, in.string().c_str(), WQX_NO_WINDOW), 0);
    ASSERT_EQ(
        FSReadFileToHost(record(), out.string().c_str(), static_cast<std::uint32_t>(data.size()), &runs_, &p_, WQX_NO_WINDOW),
        1);
    EXPECT_EQ(testsupport::ReadHostFile(out), data);
}

TEST_F(FsRecordsOnDevice, TheEntryListGivesEachNamesLengthSizeAndBytes) {
    const Bytes five{4, 0, 0x88, 0x13, 0, 0, 'f', 'i', 'v', 'e'};  // 5000 bytes
    ASSERT_EQ(FSListFileEntries(record(), nullptr, 0), 10);
    Bytes list(10, 0xEE);
    EXPECT_EQ(FSListFileEntries(record(), list.data(), 9), 10);  // too small: nothing written
    EXPECT_EQ(list, Bytes(10, 0xEE));
    ASSERT_EQ(FSListFileEntries(record(), list.data(), 10), 10);
    EXPECT_EQ(list, five);
    // A directory that cannot be read is no empty one: a link table of zeros.
    const Bytes zeros(512, 0);
    ASSERT_EQ(WriteHiddenSectors(record(), 128, zeros.data(), 1), 1);
    EXPECT_EQ(FSListFileEntries(record(), nullptr, 0), -1);
}

TEST_F(FsRecordsOnDevice, DeleteTakesTheBlocksNameAndTheCopyMarksTheSource) {
    ThreadDataStruct block{};
    std::strcpy(block.Name, "five");
    ThreadDataStruct copy{};
    ASSERT_EQ(FSCopyDataStruct(&block, &copy), 1);
    EXPECT_EQ(block.Started, 1);
    EXPECT_STREQ(copy.Name, "five");
    ASSERT_EQ(FSDeleteFile(&copy, record()), 1);
    EXPECT_EQ(FSGetFileSize(record(), "five"), 0u);
    EXPECT_EQ(links(1, 3), Bytes(6, 0));
    EXPECT_EQ(FSDeleteFile(&copy, record()), 0);
    FSFreeDataStruct(&copy);
    EXPECT_STREQ(copy.Name, "");
}

}  // namespace
}  // namespace wqx::test
