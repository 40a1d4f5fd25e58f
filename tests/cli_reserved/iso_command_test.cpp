// `iso`, end to end: the image lands in the CD-ROM unit, the outcome is the console's text.
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>

#include "tests/cli_reserved/device_tool_test.h"

namespace wqx::cli::test {
namespace {

// `size` bytes of 1 with a volume descriptor identified as `identifier` at sector 16
// (of 2048 bytes); none for an empty identifier.
std::vector<std::uint8_t> image_bytes(std::size_t size, const std::string& identifier = "CD001") {
    std::vector<std::uint8_t> bytes(size, 1);
    if (!identifier.empty() && size >= 32768 + 6) std::copy(identifier.begin(), identifier.end(), bytes.begin() + 32769);
    return bytes;
}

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
    write("big.iso", image_bytes(3 * 1024 * 1024));  // larger than the 2 MiB unit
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

// A text file, an empty one or zeros are no image: refused unless --force, and the unit
// keeps its sectors.
TEST_F(IsoCommandTest, OnlyAnIsoOrUdfImageIsWrittenUnlessForced) {
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool force;
        int status;
    } cases[] = {
        {"an ISO 9660 image", image_bytes(65536), false, 0},
        {"a UDF image", image_bytes(65536, "BEA01"), false, 0},
        {"a text file", {'h', 'o', 's', 't', '\n'}, false, 2},
        {"an empty file", {}, false, 2},
        {"zeros", std::vector<std::uint8_t>(65536, 0), false, 2},
        {"a text file, forced", {'h', 'o', 's', 't', '\n'}, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write("image", c.bytes);
        json({"bench", "export", cdrom_, file("before.img")});
        std::vector<std::string> args{"iso", cdrom_, file("image")};
        if (c.force) args.push_back("--force");
        const auto result = run_json(args);
        EXPECT_EQ(result.status, c.status) << result.out << result.err;
        json({"bench", "export", cdrom_, file("after.img")});
        if (c.status != 0) {
            EXPECT_NE(result.json().value("error", "").find("no ISO 9660 or UDF image"), std::string::npos) << result.out;
            EXPECT_EQ(read("after.img"), read("before.img"));
        }
    }
}

// On a terminal the bar of a successful update ends full.
TEST_F(IsoCommandTest, TheBarEndsAtTheEndOnATerminal) {
    write("image.iso", image_bytes(512 * 1024));
    const std::string command = "script -qec \"'" + std::string(WQXTOOL_PATH) + "' --bench '" + bench_dir() +
                                "' iso " + cdrom_ + " '" + file("image.iso") + "'\" /dev/null >'" + file("terminal") +
                                "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(file("terminal"));
    const std::string shown{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(shown.find("100%"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Update ISO success"), std::string::npos) << shown;
}

TEST_F(IsoCommandTest, ADiskLetterIsRefusedAndTheUnitKeepsItsSectors) {
    write("image.iso", image_bytes(2 * 65536));
    json({"bench", "export", disk_, file("before.img")});
    const auto result = run_json({"iso", disk_, file("image.iso")});
    EXPECT_NE(result.status, 0) << result.out;
    EXPECT_NE(result.json().value("error", "").find("not a CD-ROM unit"), std::string::npos) << result.out;
    json({"bench", "export", disk_, file("after.img")});
    EXPECT_EQ(read("after.img"), read("before.img"));
}

}  // namespace
}  // namespace wqx::cli::test
