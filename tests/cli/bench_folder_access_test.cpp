// A bench folder the tool may not search, as a POSIX system makes one: a loop of links,
// a folder without search permission.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "bench_fixture.h"

namespace wqx::cli::test {
namespace {

// A bench folder whose bench.json cannot be looked for is no missing bench: the tool
// names the file and the cause (exit 1), and never offers to create one there.
TEST_F(ToolTest, ABenchThatCannotBeSearchedIsNotReportedAsMissing) {
    struct Case {
        const char* name;
        void (*make)(const std::filesystem::path& dir);
        bool needs_permissions;  // a privileged user searches any folder
    };
    const Case cases[] = {
        {"a loop of links",
         [](const std::filesystem::path& dir) { std::filesystem::create_directory_symlink(dir, dir); }, false},
        {"a folder without search permission",
         [](const std::filesystem::path& dir) {
             std::filesystem::create_directory(dir);
             ::chmod(dir.c_str(), 0);
         },
         true},
    };
    for (const Case& c : cases) {
        if (c.needs_permissions && ::geteuid() == 0) continue;
        SCOPED_TRACE(c.name);
        const auto dir = temp_ / c.name;
        c.make(dir);
        const auto r = tool({"--bench", dir.string(), "bench", "list"});
        ::chmod(dir.c_str(), 0700);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("cannot be read: " + (dir / "bench.json").string() + ": "), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("bench init"), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace wqx::cli::test
