// Login and logout on every controller profile: the results, the unit's two views and
// the commands the device receives.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/security/security_bench.h"

namespace wqx::security_test {
namespace {

// Drives login and logout through the public calls and checks what they answer, which sectors the
// unit then shows and which commands the device was sent. The tests that look at commands clear
// the trace just before the call they examine, so anything sent between the two would be counted
// against it. The helpers find the login or close command in that trace and check its
// surroundings. A wrong password is where the families part: older controllers are sent a login
// with it, the others a close.
class LoginTest : public SecurityBench {
protected:
    // Index of the first login or close command, or the number of commands.
    static std::size_t attempt_index(const std::vector<sim::TraceEntry>& cmds, const Protocol& p) {
        // Both commands count as the attempt, because a mismatch shows up as a login on older
        // controllers and as a close on the others.
        for (std::size_t i = 0; i < cmds.size(); ++i)
            if (IsCommand(cmds[i], p.login) || IsCommand(cmds[i], p.close)) return i;
        return cmds.size();
    }

    // The block read, the attempt, 150 ms later the block read again and the state
    // query, and nothing after it. Returns the attempt.
    sim::TraceEntry expect_attempt_sequence() {
        const Protocol p = protocol();
        const auto cmds = commands();
        const std::size_t at = attempt_index(cmds, p);
        // One test covers three failures. An index of 0 leaves no command before the attempt to
        // inspect, a missing attempt gives size + 3, and a trailing extra command breaks the
        // equality. With 5 commands the attempt must be at 2: read at 1, re-read at 3, state query
        // at 4.
        if (at == 0 || at + 3 != cmds.size()) {
            ADD_FAILURE() << "no block read, attempt, re-read and state query at the end of " << cmds.size()
                          << " commands (attempt at " << at << ")";
            // ADD_FAILURE does not end the test, so the caller goes on with the returned entry.
            // Without an attempt the index equals the size, and an empty entry is returned to
            // avoid reading past the end.
            return at < cmds.size() ? cmds[at] : sim::TraceEntry{};
        }
        EXPECT_TRUE(IsCommand(cmds[at - 1], p.wpro_read)) << Hex(cmds[at - 1].cdb);
        EXPECT_TRUE(IsCommand(cmds[at + 1], p.wpro_read)) << Hex(cmds[at + 1].cdb);
        EXPECT_TRUE(IsCommand(cmds[at + 2], p.state)) << Hex(cmds[at + 2].cdb);
        // The comparison is exact, so no other host time may pass between the two commands.
        EXPECT_EQ(cmds[at + 1].host_time_ms - cmds[at].host_time_ms, 150u);
        return cmds[at];
    }

    bool slept_150() {
        // Only a sleep of exactly 150 counts; pauses of other lengths leave the result false.
        const auto sleeps = host().clock().sleeps();
        return std::find(sleeps.begin(), sleeps.end(), 150u) != sleeps.end();
    }
};

TEST_P(LoginTest, PasswordLifecycleSwitchesBetweenTheTwoViews) {
    const Split split = split_unit();
    // This goes through the drive letter and so lands in whichever region is showing; the flat
    // read of public_start further down confirms that it was the public one.
    ASSERT_TRUE(write_blocks(letter(), 0, marker("PUBLIC")));
    ASSERT_EQ(set_password("", "pass1", "my hint"), 1);
    EXPECT_EQ(IsPasswordSet(letter()), 1);
    EXPECT_EQ(LoginSecurityDisk(kLogout.c_str(), letter()), 0);
    EXPECT_EQ(GetLoginStatus(letter()), 0);

    EXPECT_EQ(LoginSecurityDisk("pass2", letter()), 0);
    EXPECT_EQ(GetLoginStatus(letter()), 0);
    EXPECT_EQ(first_sector(), marker("PUBLIC"));

    // A login that goes through answers the state the device reports, so it is tested as nonzero
    // and not as 1.
    EXPECT_NE(LoginSecurityDisk("pass1", letter()), 0);
    EXPECT_NE(GetLoginStatus(letter()), 0);
    // The test has written nothing to the security region yet, so the switch can only be seen by
    // the public marker being gone.
    EXPECT_NE(first_sector(), marker("PUBLIC"));
    ASSERT_TRUE(write_blocks(letter(), 0, marker("SECRET")));
    // Flat reads reach both regions whatever view is showing, which proves that the write above
    // left the public sector alone.
    EXPECT_EQ(flat_sector(split.security_start), marker("SECRET"));
    EXPECT_EQ(flat_sector(split.public_start), marker("PUBLIC"));

    EXPECT_EQ(LoginSecurityDisk(kLogout.c_str(), letter()), 0);
    EXPECT_EQ(GetLoginStatus(letter()), 0);
    EXPECT_EQ(first_sector(), marker("PUBLIC"));

    char hint[16] = {};
    EXPECT_EQ(GetPasswordHint(hint, sizeof hint, letter()), 1);
    EXPECT_EQ(std::string(hint), "my hint");

    // A clear keeps flag 1, empties the password and keeps the hint.
    EXPECT_EQ(set_password("pass1", "", "my hint"), 1);
    const Bytes block = stored_block();
    EXPECT_EQ(block[64], 1);
    EXPECT_EQ(block[65], 0);
    EXPECT_EQ(Bytes(block.begin() + 66, block.begin() + 80), Bytes(14, 0));
    // The answer follows the flag at byte 64, not the length at byte 65, so a cleared password
    // still counts as set.
    EXPECT_EQ(IsPasswordSet(letter()), 1);
    // Zeroed so that the hint from the earlier call cannot pass for the result of the next one.
    std::memset(hint, 0, sizeof hint);
    EXPECT_EQ(GetPasswordHint(hint, sizeof hint, letter()), 1);
    EXPECT_EQ(std::string(hint), "my hint");
}

TEST_P(LoginTest, WithoutPasswordEveryLoginAnswersOneAndSendsNothingAfterTheRead) {
    // The logout text is included because it too answers 1 while no password is set, although it
    // answers 0 once there is one.
    for (const std::string& text : {std::string("anything"), std::string(), kLogout}) {
        SCOPED_TRACE(text.size());
        clear_trace();
        EXPECT_EQ(LoginSecurityDisk(text.c_str(), letter()), 1);
        const auto cmds = commands();
        ASSERT_FALSE(cmds.empty());
        EXPECT_TRUE(IsCommand(cmds.back(), protocol().wpro_read)) << Hex(cmds.back().cdb);
        EXPECT_FALSE(slept_150());
    }
    EXPECT_EQ(GetLoginStatus(letter()), 1);
    EXPECT_EQ(IsPasswordSet(letter()), 0);
}

TEST_P(LoginTest, RightPasswordSendsItsLoginDataAndAnswersTheDeviceState) {
    ASSERT_EQ(set_password("", "pass1", "hint text"), 1);
    // The expected login data is built from the stored block as well as the typed password, so the
    // block is taken before the login.
    const Bytes block = stored_block();
    clear_trace();
    EXPECT_NE(LoginSecurityDisk("pass1", letter()), 0);
    const sim::TraceEntry attempt = expect_attempt_sequence();
    EXPECT_TRUE(IsCommand(attempt, protocol().login)) << Hex(attempt.cdb);
    EXPECT_EQ(attempt.length, protocol().login_bytes);
    EXPECT_EQ(attempt.data, ExpectedLoginData(family(), block, "pass1"));
    EXPECT_TRUE(controller().ram_state().security_open);
}

TEST_P(LoginTest, WrongPasswordClosesNewerControllersAndIsSentToOlderOnes) {
    ASSERT_EQ(set_password("", "pass1", "hint text"), 1);
    const Bytes block = stored_block();
    for (const std::string& wrong : {std::string("pass2"), std::string("pass"), std::string("pass12"), kLogout}) {
        SCOPED_TRACE(wrong.size());
        ASSERT_NE(LoginSecurityDisk("pass1", letter()), 0);
        clear_trace();
        EXPECT_EQ(LoginSecurityDisk(wrong.c_str(), letter()), 0);
        const sim::TraceEntry attempt = expect_attempt_sequence();
        if (family() == WproFamily::Older) {
            EXPECT_TRUE(IsCommand(attempt, protocol().login)) << Hex(attempt.cdb);
            // The given password over the stored one, which is not cleared first.
            EXPECT_EQ(attempt.data, ExpectedLoginData(family(), block, wrong));
        } else {
            EXPECT_TRUE(IsCommand(attempt, protocol().close)) << Hex(attempt.cdb);
            EXPECT_EQ(attempt.length, 0u);
            EXPECT_TRUE(attempt.data.empty());
        }
        EXPECT_FALSE(controller().ram_state().security_open);
    }
}

TEST_P(LoginTest, FailingAttemptAnswersZeroWithoutPauseOrStateQuery) {
    ASSERT_EQ(set_password("", "pass1", ""), 1);
    struct Case {
        const char* name;
        const char* password;
        Bytes command;
    };
    std::vector<Case> cases = {{"matching", "pass1", protocol().login}};
    if (family() != WproFamily::Older) cases.push_back({"mismatching", "wrong", protocol().close});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller().add_fault(sim::Fault{c.command[0], c.command[1], 0, 1});
        clear_trace();
        EXPECT_EQ(LoginSecurityDisk(c.password, letter()), 0);
        const auto cmds = commands();
        ASSERT_FALSE(cmds.empty());
        EXPECT_TRUE(IsCommand(cmds.back(), c.command)) << Hex(cmds.back().cdb);
        EXPECT_TRUE(cmds.back().injected);
        EXPECT_FALSE(slept_150());
    }
}

TEST_P(LoginTest, FailedBlockReadAnswersZeroAndSendsNoAttempt) {
    ASSERT_EQ(set_password("", "pass1", ""), 1);
    const Protocol p = protocol();
    // This fault has to last over several calls: IsPasswordSet below answers 0 although a password
    // is stored.
    controller().add_fault(sim::Fault{p.wpro_read[0], p.wpro_read[1], 0, 0});
    clear_trace();
    EXPECT_EQ(LoginSecurityDisk("pass1", letter()), 0);
    EXPECT_EQ(GetLoginStatus(letter()), 0);
    EXPECT_EQ(IsPasswordSet(letter()), 0);
    for (const auto& e : commands()) {
        EXPECT_FALSE(IsCommand(e, p.login) || IsCommand(e, p.close)) << Hex(e.cdb);
    }
    EXPECT_FALSE(slept_150());
}

TEST_P(LoginTest, LetterWithoutUnitAnswersZeroEverywhere) {
    // The attached unit gets a password first, so a call that wrongly reached it instead of 'Q'
    // could answer nonzero.
    ASSERT_EQ(set_password("", "pass1", "h"), 1);
    char buffer[64] = {};
    std::uint8_t copy[512] = {};
    EXPECT_EQ(LoginSecurityDisk("pass1", 'Q'), 0);
    EXPECT_EQ(GetLoginStatus('Q'), 0);
    EXPECT_EQ(IsPasswordSet('Q'), 0);
    EXPECT_EQ(ChangePassword("pass1", "x", "", 'Q'), 0);
    EXPECT_EQ(GetPasswordHint(buffer, 16, 'Q'), 0);
    EXPECT_EQ(SetWPRONote("note", 'Q'), 0);
    EXPECT_EQ(GetWPRONote(buffer, 'Q'), 0);
    EXPECT_EQ(SetWPROText("text", copy, 'Q'), 0);
}

INSTANTIATE_TEST_SUITE_P(EveryProfile, LoginTest, ::testing::ValuesIn(kAllModels), ModelParamName);

}  // namespace
}  // namespace wqx::security_test
