// `hidden read` and `hidden write`, end to end.
#include <filesystem>
#include <ostream>

#include "tests/cli_reserved/hidden_commands_fixture.h"

namespace wqx::cli::test {
namespace {

TEST_F(HiddenCommandsTest, AFileWrittenReadsBackPaddedToWholeSectors) {
    const auto data = wqx::test::RandomBytes(1000, 41);
    write("in.bin", data);
    const auto written = json({"hidden", "write", d_, "10", file("in.bin")});
    EXPECT_EQ(written["ok"], true);
    EXPECT_EQ(written["count"], 2);

    const auto read_back = json({"hidden", "read", d_, "10", "2", file("out.bin")});
    EXPECT_EQ(read_back["ok"], true);
    auto expected = data;
    // 1000 bytes need two sectors of 512, so the last 24 of the 1024 bytes read back must be zero.
    expected.resize(1024, 0);
    EXPECT_EQ(read("out.bin"), expected);

    // Sizes with units count the same sectors.
    json({"hidden", "read", d_, "5K", "1K", file("unit.bin")});
    // 5K is 5120 bytes, which is sector 10, and 1K is two sectors: the same range as above.
    EXPECT_EQ(read("unit.bin"), expected);
}

TEST_F(HiddenCommandsTest, TheTextCountsOneSectorAndMore) {
    write("one.bin", wqx::test::RandomBytes(512, 7));
    write("two.bin", wqx::test::RandomBytes(1024, 8));
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"hidden", "write", d_, "0", file("one.bin")}, "wrote 1 reserved sector from 0\n"},
        {{"hidden", "write", d_, "10", file("two.bin")}, "wrote 2 reserved sectors from 10\n"},
        {{"hidden", "read", d_, "0", "1", file("out.bin")}, "read 1 reserved sector from 0 into " + file("out.bin") + "\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"--bench", bench_dir()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto result = tool(args);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, c.line);
    }
}

// A transfer longer than one piece the tool holds at a time moves every sector once.
TEST_F(DeviceToolTest, ALongTransferGoesInPiecesAndReadsBackWhole) {
    const std::string d = letter(add(wqx::test::Layout(0, 8192), "4190", "LONG").at(0));
    const auto data = wqx::test::RandomBytes(5000 * 512 + 100, 43);
    write("long.bin", data);
    EXPECT_EQ(json({"hidden", "write", d, "7", file("long.bin")})["count"], 5001);
    EXPECT_EQ(json({"hidden", "read", d, "7", "5001", file("back.bin")})["ok"], true);
    auto expected = data;
    expected.resize(5001 * 512, 0);
    EXPECT_EQ(read("back.bin"), expected);
}

struct ErrorCase {
    const char* name;
    std::vector<std::string> args;  // "@": the device's letter, "FILE": a file of the test
    int status;
    std::string error;  // a part of the error text
};

// GoogleTest finds this by argument lookup and prints the case's name in a failure instead of its
// raw bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class HiddenErrorsTest : public HiddenCommandsTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(HiddenErrorsTest, EndsWithTheStatusOfTheFailure) {
    const ErrorCase& c = GetParam();
    std::vector<std::string> args;
    // The table is built before any fixture exists, so the letter and the temporary path can only
    // be filled in here.
    for (const auto& a : c.args) args.push_back(a == "@" ? d_ : a == "FILE" ? file("f.bin") : a);
    // An empty file makes EmptyFile fail on its size and not on a missing file.
    write("f.bin", {});
    const auto result = run_json(args);
    EXPECT_EQ(result.status, c.status) << result.out << result.err;
    EXPECT_NE(result.json()["error"].get<std::string>().find(c.error), std::string::npos) << result.out;
}

// PastTheEnd starts inside the area, but 1000 + 100 = 1100 runs beyond its 1024 sectors.
const ErrorCase kErrors[] = {
    {"PastTheEnd", {"hidden", "read", "@", "1000", "100", "FILE"}, 1, "Read Reserve Area Fail"},
    {"EmptyFile", {"hidden", "write", "@", "0", "FILE"}, 2, "empty"},
    {"NoLength", {"hidden", "read", "@", "0", "0", "FILE"}, 2, "Length"},
    {"BadNumber", {"hidden", "read", "@", "ten", "1", "FILE"}, 2, "ten"},
    {"NoUnit", {"hidden", "read", "Q", "0", "1", "FILE"}, 3, "Q:"},
};

// The names become part of the test names, so they must be unique and free of blanks and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Errors, HiddenErrorsTest, ::testing::ValuesIn(kErrors),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace wqx::cli::test
