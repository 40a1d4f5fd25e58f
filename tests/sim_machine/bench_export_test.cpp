// Raw images of a unit as the host reads it now.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "sim/machine/raw_image.h"

#include "tests/support/allocated_bytes.h"
#include "tests/support/bench_fixture.h"

namespace wqx::sim {
namespace {

// Writes known bytes to simulated units through their drive letters, exports each unit to a raw
// image and compares the image with what was written. pattern makes the test data and read_at
// fetches a piece of the image. One test calls write_raw_image directly with a source that refuses
// reads outside given runs. The others cover sparse files, CD-ROM block sizes, the open security
// disk and a letter without a unit.
std::vector<std::uint8_t> pattern(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    // i * 7 alone repeats every 256 bytes. The i / 251 term makes neighbouring sectors differ:
    // byte 0 is seed, byte 512 is seed + 2, so a misplaced sector shows up.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
    return bytes;
}

std::vector<std::uint8_t> read_at(const std::filesystem::path& file, std::uint64_t offset, std::size_t size) {
    std::ifstream in(file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::vector<std::uint8_t> bytes(size);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    // A short read gives an empty vector, so the comparison fails instead of matching zeros that
    // were never read.
    if (static_cast<std::size_t>(in.gcount()) != size) bytes.clear();
    return bytes;
}

class BenchExportTest : public BenchFixture {
protected:
    void TearDown() override {
        // Removing a file that does not exist is no error, which matters for the test that exports
        // nothing.
        std::filesystem::remove(image_);
        BenchFixture::TearDown();
    }
    std::filesystem::path image_ = unique_temp_path("wqx-export") += ".img";
};

TEST_F(BenchExportTest, FourGibDiskIsByteExactAndSparse) {
    const BenchDevice d = add_device();  // 4 GiB, flat
    const std::uint64_t sectors = d.identity.capacity_sectors;
    const auto head = pattern(4096, 1);
    const auto middle = pattern(512, 2);
    const auto tail = pattern(1024, 3);
    ASSERT_TRUE(write_blocks('D', 0, head));
    // An odd sector number, so the data starts 512 bytes into a 4 KiB block and not on its edge.
    ASSERT_TRUE(write_blocks('D', 3'000'001, middle));
    ASSERT_TRUE(write_blocks('D', static_cast<std::uint32_t>(sectors - 2), tail));

    bench().export_unit('D', image_);
    EXPECT_EQ(std::filesystem::file_size(image_), sectors * 512);
    // The image is 4 GiB long but may occupy less than 16 MiB. Only 5,632 bytes were written, and
    // the rest of the allowance is for rounding to larger pieces.
    EXPECT_LT(testsupport::AllocatedBytes(image_), 16u << 20);
    EXPECT_EQ(read_at(image_, 0, head.size()), head);
    EXPECT_EQ(read_at(image_, 3'000'001ull * 512, middle.size()), middle);
    EXPECT_EQ(read_at(image_, (sectors - 2) * 512, tail.size()), tail);
    EXPECT_EQ(read_at(image_, 4096, 512), std::vector<std::uint8_t>(512));
}

// The export reads what the flash holds, not its size: a source that fails anywhere
// outside the runs given is never asked there, and what lies outside them is a hole.
TEST(RawImageTest, OnlyTheGivenRunsAreReadAndTheRestIsHoles) {
    const auto file = unique_temp_path("wqx-raw") += ".img";
    const std::uint64_t size = 64ull << 30;
    const std::vector<ByteRange> runs{{4096, 8192}, {40ull << 30, 1u << 20}, {size - 512, 512}};
    // Succeeds only if the whole request lies inside one run, so a read that crosses the edge of a
    // run fails too.
    const auto source = [&](std::uint64_t offset, std::span<std::uint8_t> out) {
        for (const ByteRange& r : runs) {
            if (offset >= r.offset && offset + out.size() <= r.offset + r.length) {
                // The seed comes from the offset of the request, so the check of 8,192 bytes
                // against pattern(8192, 1) holds only if that run is read in one request starting
                // at 4,096.
                const auto bytes = pattern(out.size(), static_cast<std::uint8_t>(offset >> 12));
                std::copy(bytes.begin(), bytes.end(), out.begin());
                return true;
            }
        }
        return false;
    };
    write_raw_image(file, size, source, runs);
    EXPECT_EQ(std::filesystem::file_size(file), size);
    EXPECT_EQ(read_at(file, 4096, 8192), pattern(8192, 1));
    EXPECT_EQ(read_at(file, size - 512, 512), pattern(512, static_cast<std::uint8_t>((size - 512) >> 12)));
    std::uint64_t data = 0;
    for (const ByteRange& r : file_data_ranges(file)) {
        data += r.length;
        EXPECT_TRUE(std::any_of(runs.begin(), runs.end(),
                                [&](const ByteRange& run) {
                                    // The data range has to overlap a run. The extra 4,096 bytes
                                    // after its end allow for rounding to file system blocks.
                                    return r.offset + r.length > run.offset &&
                                           r.offset < run.offset + run.length + 4096;
                                }))
            << "data at " << r.offset;
    }
    EXPECT_LE(data, 4u << 20);
    // The source refuses offset 0, and its false has to surface as a BenchError, not as zeros in
    // the image.
    EXPECT_THROW(write_raw_image(file, size, source, {{0, 4096}}), BenchError);
    std::filesystem::remove(file);
}

TEST_F(BenchExportTest, CdromUnitIsWholeBlocksOfItsOwnSize) {
    const std::uint64_t disk_sectors = 64 * 2048;
    AddOptions options;
    // 200,003 - 131,072 leaves 68,931 sectors, which is 17,232 blocks of 2,048 bytes and 3 sectors
    // over. The image leaves those 3 out.
    options.capacity_sectors = 200'003;  // the CD-ROM unit ends in a partial block
    const BenchDevice d = add_cdrom_device(disk_sectors, options);
    const std::uint64_t cd_sectors = options.capacity_sectors - disk_sectors;
    const auto blocks = pattern(3 * 2048, 9);
    ASSERT_TRUE(write_blocks('D', 16, blocks, 2048));

    bench().export_unit('D', image_);
    EXPECT_EQ(std::filesystem::file_size(image_), cd_sectors / 4 * 2048);
    EXPECT_EQ(read_at(image_, 16 * 2048, blocks.size()), blocks);

    // The disk unit of the same device starts where the CD-ROM unit ends.
    const auto disk_data = pattern(512, 5);
    ASSERT_TRUE(write_blocks('E', 0, disk_data));
    bench().export_unit('E', image_);
    EXPECT_EQ(std::filesystem::file_size(image_), disk_sectors * 512);
    EXPECT_EQ(read_at(image_, 0, 512), disk_data);
    (void)d;
}

TEST_F(BenchExportTest, ShowsTheSecurityRegionWhileTheSecurityDiskIsOpen) {
    AddOptions options;
    options.capacity_sectors = 8192;
    const BenchDevice d = add_device(options);
    PersistentDevice& c = bench().controller(d.id);
    // One LUN split into public and security parts: WPRO 484 (the CID's sector 1) holds
    // the security size.
    std::vector<std::uint8_t> cid(2048);
    std::vector<std::uint8_t> read_cid{0xF0, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0};
    ASSERT_TRUE(c.execute(Command{read_cid, 0, Direction::In, cid}, TransportInfo{}).good);
    // The size is big-endian at 484 to 487 of the sector, so 4 in byte 486 means 0x400.
    cid[512 + 486] = 0x04;  // 1,024 sectors
    std::vector<std::uint8_t> write_cid{0xF1, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0};
    ASSERT_TRUE(c.execute(Command{write_cid, 0, Direction::Out, cid}, TransportInfo{}).good);
    // The new split is in use after the replug, so the writes below must come after it.
    bench().replug(d.id);

    // Both writes go to block 0 of the same letter, before and after the login. The export has to
    // show the second pattern, which proves that it reads the security part.
    ASSERT_TRUE(write_blocks('D', 0, pattern(512, 1)));
    std::vector<std::uint8_t> login(512);
    std::vector<std::uint8_t> login_cdb{0xF1, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    ASSERT_TRUE(send('D', login_cdb, host::DataDirection::Out, login));
    ASSERT_TRUE(write_blocks('D', 0, pattern(512, 2)));

    bench().export_unit('D', image_);
    EXPECT_EQ(std::filesystem::file_size(image_), 1024u * 512);
    EXPECT_EQ(read_at(image_, 0, 512), pattern(512, 2));
}

TEST_F(BenchExportTest, LetterWithoutUnitIsABenchError) {
    EXPECT_THROW(bench().export_unit('Q', image_), BenchError);
    // The letter has to be checked before the image file is created, so a failed export leaves no
    // file behind.
    EXPECT_FALSE(std::filesystem::exists(image_));
}

}  // namespace
}  // namespace wqx::sim
