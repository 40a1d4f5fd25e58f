// Host files of 2 GiB and more, sparse, as the readers of the library take their sizes:
// an ISO image, and a file bound for the reserved area (which holds at most 32 bits of it).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>

#include "cdrom/image_file.h"
#include "reserved/host_file.h"
#include "support/temp_dir.h"

namespace wqx {
namespace {

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

struct LargeFileCase {
    const char* name;
    std::uint64_t bytes;
    std::optional<std::uint32_t> host_file_size;  // none: it does not fit 32 bits
};

void PrintTo(const LargeFileCase& c, std::ostream* os) { *os << c.name << " (" << c.bytes << " bytes)"; }

class LargeFiles : public ::testing::TestWithParam<LargeFileCase> {
protected:
    // A sparse file of the case's size: it takes no room on the disk.
    std::string make_file() {
        const std::filesystem::path path = dir_.path() / "large.iso";
        std::ofstream(path, std::ios::binary).flush();
        std::filesystem::resize_file(path, GetParam().bytes);
        return path.string();
    }

    testsupport::TempDir dir_{"wqx-large"};
};

TEST_P(LargeFiles, TheImageFileTakesTheWholeSize) {
    const cdrom::ImageFile image(make_file());
    ASSERT_TRUE(image.is_open());
    EXPECT_EQ(image.size(), GetParam().bytes);
}

TEST_P(LargeFiles, AHostFileTakesItsSizeWhereItFits32Bits) {
    reserved::HostFile file = reserved::HostFile::ForReading(make_file());
    ASSERT_TRUE(file.is_open());
    EXPECT_EQ(file.size(), GetParam().host_file_size);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LargeFiles,
                         ::testing::Values(LargeFileCase{"JustOver2GiB", 2 * kGiB + 2048, 2 * kGiB + 2048},
                                           LargeFileCase{"JustUnder4GiB", 4 * kGiB - 2048, 4 * kGiB - 2048},
                                           LargeFileCase{"JustOver4GiB", 4 * kGiB + 2048, std::nullopt}),
                         [](const auto& size) { return std::string(size.param.name); });

}  // namespace
}  // namespace wqx
