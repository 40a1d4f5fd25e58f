// `iso`, end to end: the image lands in the CD-ROM unit, the outcome is the console's text.
#include <sys/wait.h>

#include <cstdio>

#include "tests/cli_reserved/device_tool_test.h"

namespace wqx::cli::test {
namespace {

// Writes images into the CD-ROM unit of a two-unit device and compares what the unit holds with
// the file that was sent. Each test gets a new device of 8M, of which the CD-ROM unit takes 2 MiB
// and the disk the rest. The contents are read through bench export and not through the command
// under test, so a false report of success would be noticed.
class IsoCommandTest : public DeviceToolTest {
protected:
    void SetUp() override {
        DeviceToolTest::SetUp();
        const auto letters = add(wqx::test::Layout(2, 0, 8 * 2048 - 4096));
        cdrom_ = letter(letters.at(0));
        disk_ = letter(letters.at(1));
    }
    std::string cdrom_, disk_;
};

TEST_F(IsoCommandTest, TheImageReadsBackFromTheUnit) {
    std::filesystem::create_directories(temp_ / "tree");
    std::ofstream(temp_ / "tree" / "HELLO.TXT") << "hello\n";
    const std::string make =
        "xorriso -as mkisofs -o '" + file("image.iso") + "' '" + (temp_ / "tree").string() + "' >/dev/null 2>&1";
    // The image is made by the external xorriso program, which must be installed; its output is
    // discarded, so a failure shows only in the status.
    ASSERT_EQ(std::system(make.c_str()), 0);

    const auto result = run_json({"iso", cdrom_, file("image.iso")});
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(result.json()["ok"], true);
    EXPECT_EQ(result.json()["message"], "Update ISO success, please re-plug device");
    EXPECT_EQ(result.err, "");  // no progress bar on a pipe

    json({"bench", "export", cdrom_, file("unit.img")});
    const auto image = read("image.iso");
    auto unit = read("unit.img");
    // The export covers the whole unit, which may be larger than the image. The size is checked
    // before the cut, because resize would otherwise pad a short export with zeros.
    ASSERT_GE(unit.size(), image.size());
    unit.resize(image.size());
    EXPECT_EQ(unit, image);

    const auto text = on_bench({"iso", cdrom_, file("image.iso")});
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.out, "Update ISO success, please re-plug device\n");
}

TEST_F(IsoCommandTest, FailuresEndWithTheirStatus) {
    write("big.iso", std::vector<std::uint8_t>(3 * 1024 * 1024, 1));  // larger than the 2 MiB unit
    // big.iso exists, so in the last case the letter alone is at fault; missing.iso is never
    // created and counts as a usage error.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string error;
    } cases[] = {
        {{"iso", cdrom_, file("big.iso")}, 1, "Update ISO Fail, Please try again"},
        {{"iso", cdrom_, file("missing.iso")}, 2, "missing.iso"},
        {{"iso", "Q", file("big.iso")}, 3, "Q:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const auto result = run_json(c.args);
        EXPECT_EQ(result.status, c.status) << result.out << result.err;
        EXPECT_NE(result.json()["error"].get<std::string>().find(c.error), std::string::npos) << result.out;
    }
}

TEST_F(IsoCommandTest, ADiskLetterIsRefusedAndTheUnitKeepsItsSectors) {
    write("image.iso", std::vector<std::uint8_t>(2 * 65536, 0x5A));
    // The disk is exported before and after the attempt, since the error alone would not show that
    // no sector had been written.
    json({"bench", "export", disk_, file("before.img")});
    const auto result = run_json({"iso", disk_, file("image.iso")});
    EXPECT_NE(result.status, 0) << result.out;
    // value() yields an empty text when the key is absent, so the check fails with the tool's
    // output.
    EXPECT_NE(result.json().value("error", "").find("not a CD-ROM unit"), std::string::npos) << result.out;
    json({"bench", "export", disk_, file("after.img")});
    EXPECT_EQ(read("after.img"), read("before.img"));
}

}  // namespace
}  // namespace wqx::cli::test
