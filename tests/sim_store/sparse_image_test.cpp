#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "sim/store/file_system.h"
#include "sim/store/store.h"
#include "temp_dir.h"

namespace wqx::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

Bytes filled(std::size_t size, std::uint8_t value) { return Bytes(size, value); }

std::uint64_t length_of(const fs::path& file) { return fs::file_size(file); }

class SparseImageTest : public ::testing::Test {
protected:
    test::TempDir tmp;
    fs::path file = tmp.path() / "media.img";
    // Where the volume keeps no holes (wine's, FAT) the image is dense: what it holds reads
    // back the same, but its size on disk and its runs of data say nothing.
    bool holes = volume_makes_holes(tmp.path());
};

TEST_F(SparseImageTest, ThirtyTwoGigabytesCostAlmostNothingUntilWritten) {
    const std::uint64_t size = 32 * kGiB;
    SparseImage image(file, size);
    EXPECT_EQ(image.size(), size);
    EXPECT_EQ(length_of(file), size);
    if (holes) {
        EXPECT_LT(image.allocated_bytes(), 2 * kMiB);
    }

    const std::uint64_t offsets[] = {0, 17 * kGiB + 512, size - 4096};
    for (std::size_t i = 0; i < std::size(offsets); ++i)
        ASSERT_TRUE(image.write(offsets[i], filled(4096, static_cast<std::uint8_t>(0xA0 + i))));
    if (holes) {
        EXPECT_LT(image.allocated_bytes(), 2 * kMiB);
    }

    for (std::size_t i = 0; i < std::size(offsets); ++i) {
        Bytes back(4096, 0x55);
        ASSERT_TRUE(image.read(offsets[i], back));
        EXPECT_EQ(back, filled(4096, static_cast<std::uint8_t>(0xA0 + i)));
    }
    Bytes never_written(8192, 0x55);
    ASSERT_TRUE(image.read(9 * kGiB, never_written));
    EXPECT_EQ(never_written, filled(8192, 0));
}

// Zeros written over data give its space back; the bytes around them, in the same
// file-system block or not, read back as written.
TEST_F(SparseImageTest, WrittenZerosBecomeHolesAndTheRestStays) {
    SparseImage image(file, 4 * kGiB);
    const std::uint64_t at = kGiB + 512;  // not on a block boundary
    ASSERT_TRUE(image.write(at, filled(8 * kMiB, 0xAB)));
    ASSERT_GE(image.allocated_bytes(), 8 * kMiB);

    Bytes mostly_zero(8 * kMiB, 0);
    std::fill_n(mostly_zero.begin(), 1000, 0x11);     // head, part of a block
    mostly_zero[4 * kMiB + 7] = 0x22;                 // one byte in the middle
    std::fill_n(mostly_zero.end() - 100, 100, 0x33);  // tail, part of a block
    ASSERT_TRUE(image.write(at, mostly_zero));
    if (holes) {
        EXPECT_LT(image.allocated_bytes(), kMiB);
    }

    Bytes back(mostly_zero.size(), 0x55);
    ASSERT_TRUE(image.read(at, back));
    EXPECT_EQ(back, mostly_zero);
    Bytes around(512, 0x55);
    ASSERT_TRUE(image.read(at - 512, around));
    EXPECT_EQ(around, filled(512, 0)) << "nothing before the write";
    if (!holes) return;
    for (const ByteRange& r : image.data_ranges(at + kMiB, 2 * kMiB))
        ADD_FAILURE() << "data at " << r.offset << " in a run of zeros";
}

// Zeroing a range clears whatever data lies in it, wherever in the range that is, and
// nothing past its end; a range that is all hole stays so.
TEST_F(SparseImageTest, ZeroingClearsDataAnywhereInTheRangeAndNothingBeyond) {
    constexpr std::uint64_t kAt = kGiB;
    constexpr std::uint64_t kLength = 4 * kMiB;
    const struct {
        const char* where;
        std::uint64_t data_at;  // from kAt; 4 KiB of data there
    } cases[] = {
        {"at the start", 0},
        {"in the middle", 2 * kMiB + 8192},
        {"in the last block", kLength - 4096},
        {"just past the end", kLength},
        {"nowhere near", kLength + kMiB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        fs::remove(file);
        SparseImage image(file, 4 * kGiB);
        ASSERT_TRUE(image.write(kAt + c.data_at, filled(4096, 0x5A)));
        ASSERT_TRUE(image.zero(kAt, kLength));
        if (holes) {
            EXPECT_TRUE(image.data_ranges(kAt, kLength).empty());
        }
        Bytes back(kLength, 0x55);
        ASSERT_TRUE(image.read(kAt, back));
        EXPECT_EQ(back, filled(kLength, 0));
        Bytes beyond(4096, 0);
        ASSERT_TRUE(image.read(kAt + c.data_at, beyond));
        EXPECT_EQ(beyond, filled(4096, c.data_at >= kLength ? 0x5A : 0));
    }
}

TEST_F(SparseImageTest, RangesOutsideTheImageAreRefusedAndChangeNothing) {
    const std::uint64_t size = 32 * kGiB;
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        std::uint64_t offset;
        std::size_t length;
        bool inside;
    };
    // An empty range may start at the end of the image but not past it. In the wrapping case, max
    // - 4095 is 2^64 - 4096, and adding 8192 gives 4096, which a plain offset + length <= size
    // test would accept.
    const Case cases[] = {
        {size - 2, 2, true},
        {size, 0, true},
        {0, 0, true},
        {size - 1, 2, false},
        {size, 1, false},
        {size + 1, 0, false},
        {max, 1, false},
        {max - 1, 2, false},
        {max - 4095, 8192, false},  // offset + length wraps round to a small number
        {std::uint64_t{1} << 63, 1, false},
    };
    SparseImage image(file, size);
    for (const Case& c : cases) {
        SCOPED_TRACE("offset " + std::to_string(c.offset) + " length " + std::to_string(c.length));
        Bytes in = filled(c.length, 0x77);
        Bytes out(c.length, 0x11);
        EXPECT_EQ(image.write(c.offset, in), c.inside);
        EXPECT_EQ(image.read(c.offset, out), c.inside);
        if (c.inside) {
            EXPECT_EQ(out, in);
        }
        EXPECT_EQ(length_of(file), size);
    }
    // A wrapped write would land in these first 4096 bytes; the only non-empty write accepted
    // above is at size - 2.
    Bytes start(4096, 0x11);
    ASSERT_TRUE(image.read(0, start));
    EXPECT_EQ(start, filled(4096, 0)) << "a refused write changed the image";
}

TEST_F(SparseImageTest, ReopenKeepsTheDataAndAnotherSizeIsAnErrorThatTruncatesNothing) {
    const std::uint64_t size = 1 * kMiB;
    {
        SparseImage image(file, size);
        ASSERT_TRUE(image.write(size - 3, Bytes{1, 2, 3}));
    }
    for (const std::uint64_t other : {size - 512, size + 512, std::uint64_t{0}}) {
        SCOPED_TRACE(other);
        try {
            SparseImage wrong(file, other);
            ADD_FAILURE() << "no StoreError";
        } catch (const StoreError& e) {
            EXPECT_EQ(e.file(), file);
        }
        EXPECT_EQ(length_of(file), size);
    }
    SparseImage again(file, size);
    Bytes tail(3);
    ASSERT_TRUE(again.read(size - 3, tail));
    EXPECT_EQ(tail, (Bytes{1, 2, 3}));
}

TEST_F(SparseImageTest, ASizeBeyondWhatAFileCanHoldIsAnError) {
    EXPECT_THROW(SparseImage(file, std::numeric_limits<std::uint64_t>::max()), StoreError);
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(SparseImageTest, DeviceMediaOfAnotherSizeIsAnError) {
    DeviceDir device(tmp.path() / "dev");
    SparseImage& media = device.media(64 * kMiB);
    EXPECT_EQ(&device.media(64 * kMiB), &media);
    EXPECT_THROW(device.media(32 * kMiB), StoreError);
    // A second DeviceDir on the same folder has not opened the media itself, so the mismatch has
    // to be found from the existing file.
    DeviceDir fresh(tmp.path() / "dev");
    EXPECT_THROW(fresh.media(32 * kMiB), StoreError);
    EXPECT_EQ(length_of(media.path()), 64 * kMiB);
}

constexpr std::uint64_t kCreatedSize = 32 * kGiB;

// Opens the image it is given, creating it with kCreatedSize when missing.
const test::Role kImageCreator("image_creator", [](const test::Args& args) {
    SparseImage image(test::arg_path(args.at(0)), kCreatedSize);
    return image.size() == kCreatedSize ? 0 : 1;
});

// Processes that plug one device at once all create its image: none may see it
// half made (for instance still empty before it is sized).
TEST_F(SparseImageTest, ConcurrentCreationAgreesOnTheImage) {
    const std::uint64_t size = kCreatedSize;
    for (int round = 0; round < 16; ++round) {
        const fs::path path = tmp.path() / ("round" + std::to_string(round) + ".img");
        std::vector<test::Child> children;
        for (int i = 0; i < 4; ++i) {
            children.push_back(test::spawn(kImageCreator, {test::path_arg(path)}));
            ASSERT_TRUE(children.back().started());
        }
        ASSERT_TRUE(test::wait_all(children, std::chrono::seconds(60))) << "round " << round;
        EXPECT_EQ(length_of(path), size);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator{}), 16)
        << "temporaries left behind";
}

}  // namespace
}  // namespace wqx::sim
