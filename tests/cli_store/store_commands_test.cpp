// `zone ...` and `fs ...`, end to end: the same file commands on both layouts, and the
// exit status of each kind of failure.
#include <algorithm>
#include <ostream>

#include "tests/cli_reserved/device_tool_test.h"

namespace wqx::cli::test {
namespace {

// One row of the test parameters. The group is both the first word of each command and the suffix
// of the test names, so it must be unique and made of characters that a test name allows.
struct Layout {
    const char* group;
    const char* prepare;     // "init" or "format"
    std::uint32_t cat_unit;  // bytes one --offset/--count step counts
};

void PrintTo(const Layout& l, std::ostream* os) { *os << l.group; }

class StoreCommandsTest : public DeviceToolTest, public ::testing::WithParamInterface<Layout> {
protected:
    void SetUp() override {
        DeviceToolTest::SetUp();
        // The letter is kept because the commands in both tests address the device by it.
        // Preparing the store here means the tests start on an empty file list.
        d_ = letter(add(wqx::test::Layout(0, 4096)).at(0));
        EXPECT_EQ(json({GetParam().group, GetParam().prepare, d_})["ok"], true);
    }
    // Puts the group in front, so one test body drives both layouts: cmd({"ls", d_}) becomes "zone
    // ls D" or "fs ls D" for a device on D. This also fixes the command word at index 1, which the
    // failure loop prints.
    std::vector<std::string> cmd(std::initializer_list<std::string> args) const {
        std::vector<std::string> v{GetParam().group};
        v.insert(v.end(), args);
        return v;
    }
    // The tool with --json; a test failure unless it exits 0.
    nlohmann::json ok(const std::vector<std::string>& args) {
        const ToolResult r = run_json(args);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        return r.json();
    }
    std::string d_;
};

TEST_P(StoreCommandsTest, FilesGoInAndComeBackOut) {
    const auto data = wqx::test::RandomBytes(70000, 3);
    write("data.bin", data);
    const auto put = ok(cmd({"put", d_, file("data.bin")}));
    EXPECT_EQ(put["name"], "data.bin");
    EXPECT_EQ(put["size"], 70000);
    EXPECT_EQ(ok(cmd({"put", d_, file("data.bin"), "--name", "copy"}))["ok"], true);

    const auto listed = ok(cmd({"ls", d_}));
    ASSERT_EQ(listed["files"].size(), 2u);
    EXPECT_EQ(listed["files"][0]["size"], 70000);
    EXPECT_EQ(ok(cmd({"size", d_, "copy"}))["size"], 70000);

    EXPECT_EQ(ok(cmd({"get", d_, "copy", file("back.bin")}))["ok"], true);
    EXPECT_EQ(read("back.bin"), data);

    // cat: raw bytes without --json, never past the file's end.
    const std::uint32_t unit = GetParam().cat_unit;
    // The offset and count are in the layout's units and the division rounds down. For zone, 69000
    // / 512 is 134 and 4000 / 512 is 7, so the request covers 68608 to 72192 and must stop at
    // 70000 with 1392 bytes. For fs it starts at 69000 and yields 1000.
    const ToolResult cat = tool({"--bench", bench_dir(), GetParam().group, "cat", d_, "copy", "--offset",
                                 std::to_string(69000 / unit), "--count", std::to_string(4000 / unit)});
    ASSERT_EQ(cat.status, 0) << cat.err;
    const std::size_t from = 69000 / unit * unit;
    EXPECT_EQ(std::vector<std::uint8_t>(cat.out.begin(), cat.out.end()),
              std::vector<std::uint8_t>(data.begin() + static_cast<std::ptrdiff_t>(from), data.end()));
    const auto hex = ok(cmd({"cat", d_, "copy", "--count", "1"}));
    EXPECT_EQ(hex["bytes"], unit);

    EXPECT_EQ(ok(cmd({"rm", d_, "copy"}))["ok"], true);
    EXPECT_EQ(ok(cmd({"ls", d_}))["files"].size(), 1u);
}

// On a terminal the transfers draw their bar while the worker runs, and end as they do
// anywhere else.
TEST_P(StoreCommandsTest, TransfersOnATerminalDrawTheirBarAndEnd) {
    if (!kPseudoTerminals) GTEST_SKIP() << "no pseudo-terminal here";
    const auto data = wqx::test::RandomBytes(300000, 4);
    write("data.bin", data);
    const std::vector<std::pair<std::vector<std::string>, std::string>> steps = {
        {cmd({"put", d_, file("data.bin")}), " as data.bin"},
        {cmd({"get", d_, "data.bin", file("back.bin")}), "wrote data.bin"},
    };
    for (const auto& [args, says] : steps) {
        std::vector<std::string> line{"--bench", bench_dir()};
        line.insert(line.end(), args.begin(), args.end());
        const TerminalResult r = run_tool_on_terminal(ToolRun{line, {}, {}}, {});
        EXPECT_EQ(r.status, 0) << args[1] << ": " << r.screen;
        EXPECT_NE(r.screen.find("100%"), std::string::npos) << args[1] << ": " << r.screen;
        EXPECT_NE(r.screen.find(says), std::string::npos) << args[1] << ": " << r.screen;
    }
    EXPECT_EQ(read("back.bin"), data);
}

TEST_P(StoreCommandsTest, FailuresEndWithTheirStatus) {
    write("f.bin", {1, 2, 3});
    write("empty.bin", {});
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // Status 2 stands for input the tool cannot accept (a name of 300 characters, a missing source
    // file), 1 for a name that is not in the store, and 3 for a letter with no device behind it.
    const Case cases[] = {
        {cmd({"put", d_, file("f.bin"), "--name", std::string(300, 'n')}), 2},
        {cmd({"put", d_, file("missing.bin")}), 2},
        {cmd({"get", d_, "missing", file("out.bin")}), 1},
        {cmd({"rm", d_, "missing"}), 1},
        {cmd({"size", d_, "missing"}), 1},
        {cmd({"cat", d_, "missing"}), 1},
        {cmd({"ls", "Q"}), 3},
        {cmd({"put", "Q", file("f.bin")}), 3},
    };
    for (const Case& c : cases) {
        const ToolResult r = run_json(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[1] << " " << r.out << r.err;
        EXPECT_TRUE(r.json().contains("error")) << r.out;
    }
    // An empty file is stored and comes back empty.
    EXPECT_EQ(ok(cmd({"put", d_, file("empty.bin")}))["ok"], true);
    EXPECT_EQ(ok(cmd({"size", d_, "empty.bin"}))["size"], 0);
    EXPECT_EQ(ok(cmd({"get", d_, "empty.bin", file("e.out")}))["ok"], true);
    EXPECT_TRUE(read("e.out").empty());
}

// A name another program stored with a NUL and a control byte in it is listed whole,
// those bytes escaped, in text and JSON alike: never cut at the NUL or hidden.
TEST_P(StoreCommandsTest, NamesWithControlBytesAreListedEscaped) {
    write("f.bin", {1, 2, 3});
    EXPECT_EQ(ok(cmd({"put", d_, file("f.bin"), "--name", "abcd"}))["ok"], true);
    // The sector that holds the name: the zone table's first, the directory's first.
    const std::string sector = GetParam().group == std::string("zone") ? "1" : "132";
    EXPECT_EQ(ok({"hidden", "read", d_, sector, "1", file("names.bin")})["ok"], true);
    std::vector<std::uint8_t> bytes = read("names.bin");
    const std::string plain = "abcd";
    const auto at = std::search(bytes.begin(), bytes.end(), plain.begin(), plain.end());
    ASSERT_NE(at, bytes.end());
    at[1] = 0x00;
    at[2] = 0x01;
    write("names.bin", bytes);
    EXPECT_EQ(ok({"hidden", "write", d_, sector, file("names.bin")})["ok"], true);

    const auto listed = ok(cmd({"ls", d_}));
    ASSERT_EQ(listed["files"].size(), 1u);
    EXPECT_EQ(listed["files"][0]["name"], "a\\x00\\x01d");
    EXPECT_EQ(listed["files"][0]["size"], 3);
    const ToolResult text = tool({"--bench", bench_dir(), GetParam().group, "ls", d_});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, "a\\x00\\x01d\t3\n");
}

// An empty --name is no name (not FILE's own), and a --offset past the file's end is
// no empty read: both refused, with nothing stored or printed.
TEST_P(StoreCommandsTest, EmptyNamesAndOffsetsPastTheEndAreRefused) {
    write("f.bin", {1, 2, 3});
    ASSERT_EQ(ok(cmd({"put", d_, file("f.bin")}))["ok"], true);
    // The file's length in cat's units: 3 bytes, or the one sector they take.
    const std::string end = GetParam().cat_unit == 1 ? "3" : "1";
    const std::string past = GetParam().cat_unit == 1 ? "4" : "2";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::uint64_t bytes;  // cat's bytes where it succeeds
    };
    const Case cases[] = {
        {cmd({"put", d_, file("f.bin"), "--name", ""}), 2, 0},   {cmd({"cat", d_, "f.bin", "--offset", past}), 1, 0},
        {cmd({"cat", d_, "f.bin", "--offset", "100000"}), 1, 0}, {cmd({"cat", d_, "f.bin", "--offset", end}), 0, 0},
        {cmd({"cat", d_, "f.bin", "--offset", "0"}), 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args.back());
        const ToolResult r = run_json(c.args);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        const auto doc = r.json();
        if (c.status == 0) {
            EXPECT_EQ(doc["bytes"], c.bytes) << r.out;
        } else {
            EXPECT_TRUE(doc.contains("error")) << r.out;
        }
    }
    const auto listed = ok(cmd({"ls", d_}));
    ASSERT_EQ(listed["files"].size(), 1u) << listed.dump();
    EXPECT_EQ(listed["files"][0]["name"], "f.bin");
}

INSTANTIATE_TEST_SUITE_P(Layouts, StoreCommandsTest,
                         ::testing::Values(Layout{"zone", "init", 512}, Layout{"fs", "format", 1}),
                         [](const auto& p) { return std::string(p.param.group); });

TEST_F(DeviceToolTest, LayoutSpecificCommands) {
    const std::string d = letter(add(wqx::test::Layout(0, 4096)).at(0));
    write("f.bin", {1, 2, 3});
    EXPECT_EQ(json({"zone", "init", d, "--tail", "100"})["ok"], true);
    EXPECT_EQ(json({"zone", "put", d, file("f.bin")})["ok"], true);
    EXPECT_EQ(run_json({"zone", "put", d, file("f.bin")}).status, 1);  // the name is taken
    EXPECT_EQ(run_json({"zone", "put", d, file("f.bin"), "--name", std::string(237, 'z')}).status, 2);

    EXPECT_EQ(run_json({"fs", "format", d, "--hex", "4096"}).status, 1);  // no room for data
    EXPECT_EQ(json({"fs", "format", d, "--hex", "64"})["ok"], true);
    const auto info = json({"fs", "info", d});
    EXPECT_EQ(info["phy_size"], 4096);
    EXPECT_EQ(info["hex_area_size"], 64);
    EXPECT_EQ(info["hex_area_start"], 4096 - 64);
    EXPECT_EQ(json({"fs", "put", d, file("f.bin")})["ok"], true);
    write("f.bin", {9});
    EXPECT_EQ(json({"fs", "put", d, file("f.bin")})["ok"], true);  // replaced
    EXPECT_EQ(json({"fs", "size", d, "f.bin"})["size"], 1);
    // A directory that cannot be read is not an empty one: a link table of zeros breaks
    // the directory's chain.
    write("zeros.bin", std::vector<std::uint8_t>(512, 0));
    const std::string copy = letter(add(wqx::test::Layout(0, 4096), "4190", "BROKEN").at(0));
    EXPECT_EQ(json({"fs", "format", copy})["ok"], true);
    EXPECT_EQ(json({"fs", "ls", copy})["files"].size(), 0u);
    EXPECT_EQ(json({"hidden", "write", copy, "128", file("zeros.bin")})["ok"], true);
    EXPECT_EQ(run_json({"fs", "ls", copy}).status, 1);
    // The zone table is gone with the format.
    EXPECT_EQ(run_json({"zone", "ls", d}).status, 1);

    const std::string none = letter(add(wqx::test::Layout(0, 0), "4190", "NO-RESERVED").at(0));
    EXPECT_EQ(run_json({"zone", "init", none}).status, 1);
    EXPECT_EQ(run_json({"fs", "format", none}).status, 1);
    EXPECT_EQ(run_json({"fs", "info", none}).status, 1);
    EXPECT_EQ(run_json({"zone", "ls", none}).status, 1);  // not an empty table
    EXPECT_EQ(run_json({"fs", "ls", none}).status, 1);
}

// A tail that leaves the zone no data region is refused before anything is written: the
// table and its files stay.
TEST_F(DeviceToolTest, ZoneInitRefusesATailThatLeavesNoData) {
    const std::string d = letter(add(wqx::test::Layout(0, 4096)).at(0));  // 4096 reserved sectors
    write("f.bin", {1, 2, 3});
    ASSERT_EQ(json({"zone", "init", d})["ok"], true);
    ASSERT_EQ(json({"zone", "put", d, file("f.bin")})["ok"], true);
    struct Case {
        const char* tail;
        int status;
    };
    // The data region starts at sector 16: a tail of 4080 would leave it nothing.
    const Case refused[] = {{"4080", 1}, {"5000", 1}, {"4294967295", 1}};
    for (const Case& c : refused) {
        const ToolResult r = run_json({"zone", "init", d, "--tail", c.tail});
        EXPECT_EQ(r.status, c.status) << c.tail << " " << r.out << r.err;
        EXPECT_NE(r.json().value("error", "").find("4096"), std::string::npos) << r.out;
    }
    EXPECT_EQ(json({"zone", "ls", d})["files"].size(), 1u) << "a refused init wrote the table";
    EXPECT_EQ(json({"zone", "init", d, "--tail", "4079"})["tail"], 4079);
    EXPECT_EQ(json({"zone", "ls", d})["files"].size(), 0u);
}

}  // namespace
}  // namespace wqx::cli::test
