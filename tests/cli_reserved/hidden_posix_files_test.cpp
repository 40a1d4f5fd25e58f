// `hidden` and its kin with the files a POSIX system has: a device file without an end,
// symbolic and hard links onto the bench's own files.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli_reserved/hidden_commands_fixture.h"

namespace wqx::cli::test {
namespace {

// A file that passes the area's end, or one without an end, is refused before a sector
// is written; so is an output file that is one of the bench's own.
TEST_F(HiddenCommandsTest, InputsPastTheAreaAndEndlessOnesWriteNothing) {
    write("big.bin", std::vector<std::uint8_t>(600 * 512, 7));
    const auto result = run_json({"hidden", "write", d_, "500", file("big.bin")});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.json()["error"].get<std::string>().find("more than the"), std::string::npos) << result.out;
    const auto endless = run_json({"hidden", "write", d_, "0", "/dev/zero"});
    EXPECT_EQ(endless.status, 2);
    EXPECT_NE(endless.json()["error"].get<std::string>().find("not a regular file"), std::string::npos);

    json({"hidden", "read", d_, "500", "524", file("back.bin")});
    EXPECT_EQ(read("back.bin"), std::vector<std::uint8_t>(524 * 512, 0));
}

// Every file the tool writes follows the rule of `bench export`: not one of the bench's
// files, by its name, through a symbolic link or as a hard link.
TEST_F(HiddenCommandsTest, OutputFilesNeverReplaceTheBenchsOwn) {
    const std::filesystem::path bench(bench_dir());
    std::filesystem::create_symlink(bench / "bench.json", file("link"));
    std::filesystem::create_hard_link(bench / "bench.json", file("hard"));
    const std::string device = (std::filesystem::directory_iterator(bench / "devices")->path() / "media.img").string();
    ASSERT_EQ(json({"zone", "init", d_})["ok"], true);
    write("z.bin", {1, 2, 3});
    ASSERT_EQ(json({"zone", "put", d_, file("z.bin")})["ok"], true);
    const std::vector<std::vector<std::string>> writers = {
        {"hidden", "read", d_, "0", "1", (bench / "bench.json").string()},
        {"hidden", "read", d_, "0", "1", file("link")},
        {"hidden", "read", d_, "0", "1", file("hard")},
        {"hidden", "read", d_, "0", "1", "--direct", device},
        {"controller", "sectors", d_, "1", device},
        {"raw", d_, "in", "12000000ff00", "--out", file("link")},
        {"zone", "get", d_, "z.bin", device},
    };
    const auto before = std::filesystem::file_size(bench / "bench.json");
    for (const auto& args : writers) {
        const ToolResult r = run_json(args);
        EXPECT_EQ(r.status, 1) << args.back() << r.out;
        EXPECT_NE(r.out.find("will not write over the bench's own files"), std::string::npos) << r.out;
    }
    EXPECT_EQ(std::filesystem::file_size(bench / "bench.json"), before);
    EXPECT_EQ(std::filesystem::file_size(device), 8u << 20);
    EXPECT_EQ(run_json({"bench", "list"}).status, 0);
}

}  // namespace
}  // namespace wqx::cli::test
