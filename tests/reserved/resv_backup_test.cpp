// The backup of reserved sector 0 in the host's fixed file, which the bench keeps in
// its own directory.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/reserved/bench_layouts.h"
#include "tests/support/host_files.h"
#include "wqx/reserved.h"

namespace wqx::test {
namespace {

class ResvBackupTest : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        device_ = add_with_layout(sim::Model::M4190, Layout(0, 1024));
    }

    // The bench stands in for the host's drive C with the directory host/C, so the tests leave the
    // real drive alone.
    std::filesystem::path backup() const { return bench_dir() / "host" / "C" / "ResvBuffer.bin"; }

    void write_backup(const std::vector<std::uint8_t>& bytes) const {
        std::filesystem::create_directories(backup().parent_path());
        // The stream is a temporary that closes at the end of the statement, so the bytes are in
        // the file before the library opens it. An existing file is replaced.
        std::ofstream(backup(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::vector<std::uint8_t> read_backup() const {
        return testsupport::ReadHostFile(backup());
    }

    // Read from the media file, so it adds no command to the counts that `sent` returns.
    std::vector<std::uint8_t> sector_zero() { return StoredReservedSectors(bench(), device_.id, 0, 1); }
    std::size_t sent(std::uint8_t op) { return Commands(bench(), device_.id, op).size(); }

    sim::BenchDevice device_;
};

TEST_F(ResvBackupTest, SaveCopiesSectorZeroIntoTheFile) {
    const auto data = RandomBytes(512, 11);
    ASSERT_EQ(WriteHiddenArea(letter_of(device_), 0, 1, data.data()), 1);
    // Drops the write above, so the trace holds just what SaveResvBuffer sends.
    bench().controller(device_.id).clear_trace();
    EXPECT_EQ(SaveResvBuffer(), 1);
    EXPECT_EQ(read_backup(), data);
    const auto reads = Commands(bench(), device_.id, 0xD3);
    // A single read of one sector: the backup covers sector 0, not the rest of the reserved area.
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(CdbLba(reads[0]), 0u);
    EXPECT_EQ(CdbCount(reads[0]), 1u);
}

TEST_F(ResvBackupTest, LoadWritesTheFileIntoSectorZero) {
    const auto data = RandomBytes(512, 12);
    write_backup(data);
    EXPECT_EQ(LoadResvBuffer(), 1);
    EXPECT_EQ(sector_zero(), data);
    EXPECT_EQ(sent(0xD4), 1u);
}

TEST_F(ResvBackupTest, LoadRefusesAMissingOrShortFileAndSendsNothing) {
    const auto before = RandomBytes(512, 13);
    ASSERT_EQ(WriteHiddenArea(letter_of(device_), 0, 1, before.data()), 1);
    // From an empty file to one byte short of a sector. Nothing is padded: a short file is refused
    // before any write reaches the device.
    const std::size_t sizes[] = {0, 1, 511};
    for (const std::size_t size : sizes) {
        SCOPED_TRACE(size);
        write_backup(RandomBytes(size, 14));
        bench().controller(device_.id).clear_trace();
        EXPECT_EQ(LoadResvBuffer(), 0);
        EXPECT_EQ(sent(0xD4), 0u);
        // Sector 0 was given known contents first, so a partial restore would be noticed.
        EXPECT_EQ(sector_zero(), before);
    }
    // The trace needs no clearing here: the last round ended without a write, so the count still
    // covers this call alone.
    std::filesystem::remove(backup());
    EXPECT_EQ(LoadResvBuffer(), 0);
    EXPECT_EQ(sent(0xD4), 0u);
}

TEST_F(ResvBackupTest, SaveSucceedsWhenTheFileCannotBeCreated) {
    // A directory under the file's name makes opening it for writing fail. The result is still 1,
    // so success tells that the sector was read, not that a backup exists.
    std::filesystem::create_directories(backup());  // a folder where the file should go
    EXPECT_EQ(SaveResvBuffer(), 1);
    EXPECT_TRUE(std::filesystem::is_directory(backup()));
}

TEST_F(ResvBackupTest, AFailedReadIsReportedOnceAndWritesNoFile) {
    // Just the first read fails, so a second attempt would succeed. The result 0 and the single
    // command show that there is none, unlike the four attempts of ReadHiddenArea.
    bench().controller(device_.id).add_fault({0xD3, std::nullopt, 0, 1});
    EXPECT_EQ(SaveResvBuffer(), 0);
    EXPECT_EQ(sent(0xD3), 1u);
    EXPECT_FALSE(std::filesystem::exists(backup()));
}

TEST_F(DeviceFixture, WithoutADeviceBackupAndRestoreDoNothing) {
    const auto file = bench_dir() / "host" / "C" / "ResvBuffer.bin";
    std::filesystem::create_directories(file.parent_path());
    // A file of the full size is in place, so the refused restore is due to the absent device. Its
    // unchanged size afterwards shows that the failed save did not truncate it.
    std::ofstream(file, std::ios::binary) << std::string(512, 'x');
    EXPECT_EQ(SaveResvBuffer(), 0);
    EXPECT_EQ(LoadResvBuffer(), 0);
    EXPECT_EQ(std::filesystem::file_size(file), 512u);
}

}  // namespace
}  // namespace wqx::test
