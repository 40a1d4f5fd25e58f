// The bench's files as a POSIX system has them: who may read them (their modes), and an
// export aimed at them, also through links.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/bench_fixture.h"

namespace wqx::sim {
namespace {

namespace fs = std::filesystem;

using BenchPosixFilesTest = BenchFixture;

// The emulated flash holds the password in the clear.
TEST_F(BenchPosixFilesTest, EveryFileIsTheOwnersAlone) {
    // Adding the device, reading a block, clearing its trace and re-plugging it come first, so the
    // walk below meets the files as use leaves them, not just as they were first made.
    const BenchDevice d = add_device();
    ASSERT_FALSE(read_blocks(d.letters.front().letter, 0, 1).empty());
    bench().controller(d.id).clear_trace();
    bench().replug(d.id);
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(bench_dir())) {
        if (!entry.is_regular_file()) continue;
        ++files;
        struct stat st {};
        ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
        // The mask keeps the group and other bits: 0600 & 077 is 0 and passes, while 0640 & 077 is
        // 040 and fails.
        EXPECT_EQ(st.st_mode & 077, 0u) << entry.path();
    }
    // Without this floor an empty or misplaced folder would pass, as the loop would check nothing.
    EXPECT_GE(files, 8u);
}

TEST_F(BenchPosixFilesTest, ExportRefusesEveryFileOfTheBench) {
    AddOptions small;
    small.capacity_sectors = 64 * 2048;
    const BenchDevice d = add_device(small);
    const char letter = d.letters.front().letter;
    const fs::path image = folder(d) / "media.img";
    const auto size = fs::file_size(image);
    const fs::path outside = unique_temp_path("wqx-export");
    fs::create_directories(outside);
    fs::create_symlink(image, outside / "link.img");
    // A hard link has no target to resolve: its path lies outside the bench, and only the file's
    // identity ties it to the image.
    fs::create_hard_link(image, outside / "hard.img");
    for (const fs::path& target :
         {image, folder(d) / "new.img", bench_dir() / "bench.json", outside / "link.img", outside / "hard.img"}) {
        SCOPED_TRACE(target.string());
        EXPECT_THROW(bench().export_unit(letter, target), BenchError);
    }
    // An export that opened its target for truncation before refusing would show up here as a
    // changed size.
    EXPECT_EQ(fs::file_size(image), size);
    EXPECT_FALSE(fs::exists(folder(d) / "new.img"));
    bench().export_unit(letter, outside / "copy.img");
    EXPECT_EQ(fs::file_size(outside / "copy.img"), size);
    fs::remove_all(outside);
}

}  // namespace
}  // namespace wqx::sim
