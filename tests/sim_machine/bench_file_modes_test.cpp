// Who may read the bench's files, in their POSIX modes.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/bench_fixture.h"

namespace wqx::sim {
namespace {

namespace fs = std::filesystem;

using BenchFileModesTest = BenchFixture;

// The emulated flash holds the password in the clear.
TEST_F(BenchFileModesTest, EveryFileIsTheOwnersAlone) {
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
        EXPECT_EQ(st.st_mode & 077, 0u) << entry.path();
    }
    EXPECT_GE(files, 8u);
}

}  // namespace
}  // namespace wqx::sim
