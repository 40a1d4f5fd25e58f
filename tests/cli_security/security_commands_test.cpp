// login, logout, passwd and hint, run end to end on a bench with two devices: D (4190)
// and E (an older controller).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/bench_fixture.h"

namespace wqx::cli::test {
namespace {

// Runs the password commands as separate processes, feeding passwords through standard input and
// checking the status, the console text and the state that info reports. The two devices cover
// both controller kinds, which close the security disk with different commands. All tool runs
// after the set-up go through run(), which gathers their output in seen_, so the last test can
// search everything printed for traces of a password. Devices start without a password, so most
// tests set one first.
const std::string kPassword = "Rt5#Pw-x";
const std::string kOther = "Qw9!Other";

class SecurityToolTest : public BenchTest {
protected:
    void SetUp() override {
        BenchTest::SetUp();
        ASSERT_EQ(on_bench({"bench", "add", "--model", "4190", "--capacity", "64M"}).status, 0);
        ASSERT_EQ(on_bench({"bench", "add", "--model", "older", "--capacity", "64M"}).status, 0);
    }

    // The tool on the bench with `input` as standard input and the debugger output
    // mirrored to stderr; everything it printed is kept for the secrecy check.
    ToolResult run(std::vector<std::string> args, const std::string& input = {}) {
        // The bench option goes in front, so the callers' lists begin with a global option or the
        // command itself.
        args.insert(args.begin(), {"--bench", bench_dir()});
        const ToolResult r = run_tool_process(ToolRun{args, {{"WQX_DEBUG_OUTPUT", "1"}}, input}, temp_.path());
        seen_ += r.out + r.err;
        return r;
    }

    // For a device that has no password yet: the first input line is the old password, left empty,
    // and the second is the new one. A failed status check leaves only this helper, not the
    // calling test.
    void set_password(const std::string& letter, const std::string& password, const std::string& hint) {
        const auto r = run({"passwd", letter, "--hint", hint, "--password-stdin"}, "\n" + password + "\n");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out, "Change Password Success\n");
    }

    std::string seen_;
};

TEST_F(SecurityToolTest, LoginReadsThePasswordFromStdinAndReportsTheOutcome) {
    for (const std::string letter : {"D", "E"}) {
        SCOPED_TRACE(letter);
        set_password(letter, kPassword, "hint");
        ASSERT_EQ(run({"logout", letter}).status, 0);

        const auto right = run({"login", letter, "--password-stdin"}, kPassword + "\n");
        EXPECT_EQ(right.status, 0) << right.err;
        EXPECT_EQ(right.out, "Login Success\n");

        const auto wrong = run({"login", letter, "--password-stdin"}, kOther + "\n");
        EXPECT_EQ(wrong.status, 1);
        EXPECT_EQ(wrong.out, "Login Fail\n");

        // Logging out after the refused login still succeeds, because a password is set; the test
        // of a device without one shows the opposite.
        const auto logout = run({"logout", letter});
        EXPECT_EQ(logout.status, 0);
        EXPECT_EQ(logout.out, "Logout Success\n");
    }
}

TEST_F(SecurityToolTest, JsonCarriesOkCodeAndTheConsoleText) {
    set_password("E", kPassword, "");
    const auto r = run({"--json", "login", "E", "--password-stdin"}, kPassword + "\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto doc = r.json();
    EXPECT_EQ(doc["ok"], true);
    // The code in the JSON is separate from the exit status: here it is 1 while the process ends
    // with 0.
    EXPECT_EQ(doc["code"], 1);
    EXPECT_EQ(doc["message"], "Login Success");
}

TEST_F(SecurityToolTest, DeviceWithoutPasswordCannotBeLoggedOut) {
    // With no password set, any text logs in. Logging out then fails, since there is nothing that
    // could close the disk.
    const auto login = run({"login", "D", "--password-stdin"}, "anything\n");
    EXPECT_EQ(login.status, 0);
    EXPECT_EQ(login.out, "Login Success\n");
    const auto logout = run({"logout", "D"});
    EXPECT_EQ(logout.status, 1);
    EXPECT_EQ(logout.out, "Logout Fail\n");
    const auto hint = run({"hint", "D"});
    EXPECT_EQ(hint.status, 1);
    EXPECT_EQ(hint.out, "Its not Existed\n");
}

TEST_F(SecurityToolTest, PasswdChangesClearsAndKeepsTheHint) {
    set_password("D", kPassword, "my hint");
    // Two lines, old first; the hint stays without --hint.
    auto r = run({"passwd", "D", "--password-stdin"}, kPassword + "\n" + kOther + "\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(run({"hint", "D"}).out, "my hint\n");
    EXPECT_EQ(run({"login", "D", "--password-stdin"}, kOther + "\n").status, 0);

    // The password is kOther by now, so giving kPassword as the old one must fail. The clear
    // below, which takes kOther, shows that this attempt changed nothing.
    r = run({"passwd", "D", "--password-stdin"}, kPassword + "\nnew\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Change Password Fail\n");

    // With --clear a single line is read, the current password, as there is no new one to give.
    r = run({"passwd", "D", "--clear", "--password-stdin"}, kOther + "\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Clear Password Success\n");
    const auto hint = run({"--json", "hint", "D"});
    // The hint outlives the password: clearing removes only the latter.
    EXPECT_EQ(hint.json()["hint"], "my hint");
}

TEST_F(SecurityToolTest, InfoShowsThePasswordAndLoginState) {
    struct Step {
        std::vector<std::string> args;
        std::string input;
        bool password_set;
        bool login_open;
    };
    // The steps run in order on the same device, each starting from the state the previous one
    // left. Setting a password closes the disk at once, so a login is needed before login_open
    // turns true.
    const Step steps[] = {
        {{}, "", false, true},  // no password: open to everybody
        {{"passwd", "E", "--password-stdin"}, "\n" + kPassword + "\n", true, false},
        {{"login", "E", "--password-stdin"}, kPassword + "\n", true, true},
        {{"logout", "E"}, "", true, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.args.empty() ? "factory" : s.args.front());
        // The first step has no command: it looks at the device as it was added.
        if (!s.args.empty()) run(s.args, s.input);
        const auto info = run({"--json", "info", "E"});
        ASSERT_EQ(info.status, 0) << info.err;
        EXPECT_EQ(info.json()["password_set"], s.password_set);
        EXPECT_EQ(info.json()["login_open"], s.login_open);
    }
}

TEST_F(SecurityToolTest, PasswordLongerThanTheFieldIsRefused) {
    // 15 characters are refused with status 1, the outcome of a failed change, and not with 2 as a
    // usage error.
    const auto r = run({"passwd", "D", "--password-stdin"}, "\n" + std::string(15, 'p') + "\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Change Password Fail\n");
    EXPECT_EQ(run({"logout", "D"}).out, "Logout Fail\n");  // still no password
}

TEST_F(SecurityToolTest, PasswordsNeverComeFromArgumentsOrAnEmptyInput) {
    struct Case {
        std::vector<std::string> args;
        std::string input;
        int status;
    };
    // The first two cases offer the correct form of a password in the wrong place, as a plain
    // argument and as an option. The last uses a letter without a unit and ends with 3 although
    // its input is complete.
    const Case cases[] = {
        {{"login", "D", kPassword}, "", 2},
        {{"login", "D", "--password", kPassword}, "", 2},
        {{"login", "D", "--password-stdin"}, "", 2},
        {{"passwd", "D", "--password-stdin"}, "\n", 2},  // the new password is missing
        {{"login", "Q", "--password-stdin"}, kPassword + "\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(run(c.args, c.input).status, c.status);
    }
}

// A close that fails leaves the security disk open: the tool looks at the state before
// it reports the logout (older controllers are closed with a login that cannot match).
TEST_F(SecurityToolTest, LogoutThatLeavesTheDiskOpenFails) {
    const struct {
        const char* letter;
        const char* close;
    } cases[] = {{"D", "F0:2B"}, {"E", "F1:11"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letter);
        set_password(c.letter, kPassword, "");
        ASSERT_EQ(run({"login", c.letter, "--password-stdin"}, kPassword + "\n").status, 0);
        // The fault has to come after the login. On E the closing command is itself a login, so a
        // fault set earlier would refuse the login as well and the disk would never be open.
        ASSERT_EQ(run({"bench", "fault", c.letter, "--command", c.close}).status, 0);
        const auto refused = run({"--json", "logout", c.letter});
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.json()["message"], "Logout Fail");
        // The message must agree with the device: the disk is still open, so reporting a
        // successful logout would mislead the user.
        EXPECT_EQ(run({"--json", "info", c.letter}).json()["login_open"], true);

        // Once the fault is gone the same logout works, which ties the failure to the refused
        // command.
        ASSERT_EQ(run({"bench", "fault", c.letter, "--clear"}).status, 0);
        const auto logout = run({"logout", c.letter});
        EXPECT_EQ(logout.status, 0);
        EXPECT_EQ(logout.out, "Logout Success\n");
    }
}

// A NUL would end the text the library sees: "ab\0cd" would set "ab".
TEST_F(SecurityToolTest, PasswordLineWithANulIsAUsageError) {
    // The password equals the part before the NUL in the cases below. If the line were cut there,
    // the first login would match and succeed.
    set_password("E", "ab", "");
    // The length is needed: built from the literal alone, the string would end at the NUL and be
    // empty.
    const std::string nul("\0", 1);
    // The NUL stands in turn in a login, in a new password, in an old password, and in the first
    // password of a device that has none.
    const struct {
        std::vector<std::string> args;
        std::string input;
    } cases[] = {
        {{"login", "E", "--password-stdin"}, "ab" + nul + "zz\n"},
        {{"passwd", "E", "--password-stdin"}, "ab\nab" + nul + "cd\n"},
        {{"passwd", "E", "--password-stdin"}, "ab" + nul + "\nnew\n"},
        {{"passwd", "D", "--password-stdin"}, "\nab" + nul + "cd\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args[1]);
        const auto r = run(c.args, c.input);
        EXPECT_EQ(r.status, 2) << r.out;
        EXPECT_NE(r.err.find("NUL"), std::string::npos) << r.err;
    }
    // The exit statuses alone would not show a change made before the refusal, so both devices are
    // checked: E is still closed and opens with "ab", and D has no password.
    EXPECT_EQ(run({"--json", "info", "E"}).json()["login_open"], false);
    EXPECT_EQ(run({"login", "E", "--password-stdin"}, "ab\n").status, 0);  // still "ab"
    EXPECT_EQ(run({"--json", "info", "D"}).json()["password_set"], false);
}

// Gives two lower-case digits a byte with no separators, so "Rt5#" becomes "52743523".
std::string HexOf(const std::string& text) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    // As unsigned char, a byte of 0x80 or more stays positive and its shifted value is a valid
    // index; 0xE9 gives 14 and 9.
    for (unsigned char c : text) {
        out += kDigits[c >> 4];
        out += kDigits[c & 0x0F];
    }
    return out;
}

TEST_F(SecurityToolTest, PasswordsNeverShowInOutputTraceOrDebuggerText) {
    set_password("D", kPassword, "hint");
    // A refused login, so that the debugger channel has something to say.
    ASSERT_EQ(run({"bench", "fault", "D", "--command", "F1:11"}).status, 0);
    run({"login", "D", "--password-stdin"}, kPassword + "\n");
    // Proves that the debugger text really reaches seen_. Without it, the searches below would
    // also pass if the channel were never captured.
    EXPECT_NE(seen_.find("Write Fail!!"), std::string::npos);
    run({"login", "D", "--password-stdin"}, kOther + "\n");
    run({"login", "D", "--password-stdin"}, kPassword + "\n");
    run({"--json", "login", "D", "--password-stdin"}, kPassword + "\n");
    run({"passwd", "D", "--password-stdin"}, kPassword + "\n" + kOther + "\n");
    run({"passwd", "D", "--clear", "--password-stdin"}, kOther + "\n");
    // The trace is printed as text and as JSON, and run() adds both to the text searched below.
    run({"bench", "trace", "D"});
    run({"--json", "bench", "trace", "D"});
    ASSERT_FALSE(seen_.empty());
    // Each password is looked for whole, by its first five characters, and as the hex digits of
    // its first four, so a shortened or encoded form counts as a leak too.
    for (const std::string& secret : {kPassword, kOther}) {
        EXPECT_EQ(seen_.find(secret), std::string::npos) << secret;
        EXPECT_EQ(seen_.find(secret.substr(0, 5)), std::string::npos) << secret;
        EXPECT_EQ(seen_.find(HexOf(secret.substr(0, 4))), std::string::npos) << secret;
    }
}

}  // namespace
}  // namespace wqx::cli::test
