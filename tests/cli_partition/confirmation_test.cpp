// The commands that destroy data, at a terminal: the question naming the unit, the
// answers that let them go on and those that refuse, --yes, and the same commands
// without a terminal, where they ask nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/cli/bench_fixture.h"
#include "tests/support/host_files.h"

namespace wqx::cli::test {
namespace {

constexpr int kNotConfirmed = 4;
constexpr char kQuestionEnd[] = "Type \"yes\" to go on: ";
const std::string kUnitPassword = "Kp4-secret";

class ConfirmationTest : public BenchTest {
protected:
    void SetUp() override {
        BenchTest::SetUp();
        const auto added = on_bench({"bench", "add", "--model", "4190", "--capacity", "32M", "--serial", "ASK-0001"});
        ASSERT_EQ(added.status, 0) << added.err;
        // A reserved area and a file system in it, a volume, and data on the unit.
        ASSERT_EQ(on_bench({"partition", "D", "--mode", "0", "--hidden", "1"}).status, 0);
        ASSERT_EQ(on_bench({"bench", "replug", "D"}).status, 0);
        ASSERT_EQ(on_bench({"fs", "format", "D"}).status, 0);
        std::ofstream(image(), std::ios::binary) << std::string(4096, 'I');
    }

    std::string image() const { return (temp_ / "in.img").string(); }

    TerminalResult on_terminal(std::vector<std::string> args, const std::vector<TerminalStep>& steps) {
        args.insert(args.begin(), {"--bench", bench_dir()});
        return run_tool_on_terminal(ToolRun{args, {}, {}}, steps);
    }

    // What a command could destroy: the device's flash and configuration blocks.
    std::string device_bytes() const {
        std::string bytes;
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(bench_dir()) / "devices")) {
            for (const auto& file : std::filesystem::directory_iterator(entry.path())) {
                const auto name = file.path().filename().string();
                if (name != "media.img" && !name.ends_with(".bin")) continue;
                bytes += name + testsupport::ReadHostText(file.path());
            }
        }
        return bytes;
    }
};

std::vector<std::vector<std::string>> destroying_commands(const std::string& image) {
    return {
        {"erase", "D"},
        {"format", "D"},
        {"format", "D", "--fat32-direct"},
        {"format", "D", "--public-and-security"},
        {"format-public", "D"},
        {"partition", "D", "--mode", "2", "--public", "8"},
        {"reformat", "D", "independent"},
        {"secure", "D", "--size", "8"},
        {"secure", "D", "--size", "0"},
        {"sizes", "D", "--reserved", "2"},
        {"zone", "init", "D"},
        {"fs", "format", "D"},
        {"bench", "import", "D", image},
    };
}

std::string joined(const std::vector<std::string>& args) {
    std::string text;
    for (const auto& a : args) text += (text.empty() ? "" : " ") + a;
    return text;
}

// Each command names the unit it is about to destroy and, answered "no", ends with its
// own status, having written nothing.
TEST_F(ConfirmationTest, EveryDestroyingCommandAsksAndANoWritesNothing) {
    const std::string before = device_bytes();
    for (const auto& args : destroying_commands(image())) {
        SCOPED_TRACE(joined(args));
        const TerminalResult r = on_terminal(args, {{kQuestionEnd, "no\n"}});
        EXPECT_EQ(r.status, kNotConfirmed) << r.screen;
        EXPECT_NE(r.screen.find("About to "), std::string::npos) << r.screen;
        // The model as the library names it (WQ4190A), or as the bench does (4190, bench import).
        const auto unit = r.screen.find("drive D: (");
        ASSERT_NE(unit, std::string::npos) << r.screen;
        const std::string named = r.screen.substr(unit, r.screen.find(')', unit) - unit + 1);
        EXPECT_NE(named.find("4190"), std::string::npos) << named;
        EXPECT_NE(named.find(", serial ASK-0001, 32M)"), std::string::npos) << named;
        EXPECT_NE(r.screen.find("not confirmed: nothing was done to drive D:"), std::string::npos) << r.screen;
        EXPECT_TRUE(device_bytes() == before) << "written after a no";
    }
}

TEST_F(ConfirmationTest, OnlyYesGoesOn) {
    struct Case {
        const char* typed;
        int status;
    };
    const Case cases[] = {
        {"\n", kNotConfirmed},
        {"n\n", kNotConfirmed},
        {"y\n", kNotConfirmed},
        {"yes!\n", kNotConfirmed},
        {"ye s\n", kNotConfirmed},
        {"\x04", kNotConfirmed},  // Ctrl+D: the input ends
        {"yesyesyes\n", kNotConfirmed},
        {"yes\n", 0},
        {"YES\n", 0},
        {"  Yes \n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.typed)));
        const std::string before = device_bytes();
        const TerminalResult r = on_terminal({"format-public", "D"}, {{kQuestionEnd, c.typed}});
        EXPECT_EQ(r.status, c.status) << r.screen;
        if (c.status == kNotConfirmed) {
            EXPECT_TRUE(device_bytes() == before) << "written after a refusal";
        } else {
            EXPECT_NE(r.screen.find("Format Success"), std::string::npos) << r.screen;
        }
    }
}

// --yes, before or after the command, and a standard input that is no terminal (a
// script): the commands go on without a question, as they always have.
TEST_F(ConfirmationTest, YesAndScriptsAreNotAsked) {
    const std::vector<std::string> with_yes[] = {
        {"--yes", "erase", "D"}, {"erase", "D", "--yes"}, {"-y", "format-public", "D"}};
    for (const auto& args : with_yes) {
        SCOPED_TRACE(joined(args));
        const TerminalResult r = on_terminal(args, {});
        EXPECT_EQ(r.status, 0) << r.screen;
        EXPECT_EQ(r.screen.find(kQuestionEnd), std::string::npos) << r.screen;
    }
    for (const auto& args : destroying_commands(image())) {
        if (args[0] == "secure" && args[3] != "0") continue;  // it needs a password from stdin
        SCOPED_TRACE(joined(args));
        std::vector<std::string> all{"--bench", bench_dir()};
        all.insert(all.end(), args.begin(), args.end());
        const ToolResult r = tool(all);
        EXPECT_NE(r.status, kNotConfirmed) << r.out << r.err;
        EXPECT_EQ((r.out + r.err).find(kQuestionEnd), std::string::npos) << r.out << r.err;
        if (args[0] == "partition" || args[0] == "sizes" || args[0] == "secure") {
            on_bench({"bench", "replug", "D"});
        }
    }
}

// verify asks only when a wrong password would wipe: a password set and the counter at
// its last two attempts. The question comes before the password.
TEST_F(ConfirmationTest, VerifyAsksWhenAWrongPasswordWouldWipe) {
    ASSERT_EQ(tool({"--bench", bench_dir(), "secure", "D", "--size", "8", "--password-stdin"}, kUnitPassword + "\n").status,
              0);
    ASSERT_EQ(on_bench({"bench", "replug", "D"}).status, 0);
    ASSERT_EQ(
        tool({"--bench", bench_dir(), "verify", "D", "--limit", "3", "--password-stdin"}, kUnitPassword + "\n").status, 0);
    // Three attempts left: a wrong password leaves two, nothing is wiped, nothing asked.
    const TerminalResult three = on_terminal({"verify", "D", "--limit", "3"}, {{"Password: ", "wrong\n"}});
    EXPECT_EQ(three.status, 1) << three.screen;
    EXPECT_EQ(three.screen.find(kQuestionEnd), std::string::npos) << three.screen;
    // Two left: the next wrong one wipes.
    const std::string before = device_bytes();
    const TerminalResult refused = on_terminal({"verify", "D", "--limit", "3"}, {{kQuestionEnd, "no\n"}});
    EXPECT_EQ(refused.status, kNotConfirmed) << refused.screen;
    EXPECT_EQ(refused.screen.find("Password: "), std::string::npos) << refused.screen;
    EXPECT_TRUE(device_bytes() == before);
    const TerminalResult right =
        on_terminal({"verify", "D", "--limit", "3"}, {{kQuestionEnd, "yes\n"}, {"Password: ", kUnitPassword + "\n"}});
    EXPECT_EQ(right.status, 0) << right.screen;
    EXPECT_NE(right.screen.find("Password correct"), std::string::npos) << right.screen;
    EXPECT_EQ(right.screen.find(kUnitPassword), std::string::npos) << "the password was echoed";
}

}  // namespace
}  // namespace wqx::cli::test
