// The password check with a retry limit on every controller profile: the counter's
// moves, the wipe, and what the device receives.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "tests/security/security_bench.h"

namespace wqx::security_test {
namespace {

// A whole field of password: the wipe must clear all 14 bytes of it.
constexpr char kStored[] = "fourteen-chars";

struct RetryCase {
    const char* name;
    std::uint8_t counter;  // before the check
    bool password_set;
    const char* typed;
    // The value a match sets the counter to, even when that lowers it: counter 3 with limit 1
    // becomes 1.
    std::uint8_t limit;
    // 1 stands for a match and also for a wipe, so wiped is needed to tell them apart.
    int result;
    std::uint8_t counter_after;
    bool wiped;
};

constexpr RetryCase kRetryCases[] = {
    {"correct password refills", 3, true, kStored, 5, 1, 5, false},
    {"wrong password takes one attempt", 3, true, "wrong!", 5, 0, 2, false},
    {"wrong password at 2 wipes at once", 2, true, "wrong!", 5, 1, 0, true},
    {"wrong password at 1 wipes", 1, true, "wrong!", 5, 1, 0, true},
    {"correct password at 1 refills", 1, true, kStored, 4, 1, 4, false},
    {"no limit: a wrong password changes nothing", 0, true, "wrong!", 4, 0, 0, false},
    {"no limit: a correct password starts one", 0, true, kStored, 4, 1, 4, false},
    {"limit 1: a correct password never wipes", 3, true, kStored, 1, 1, 1, false},
    {"longer password with the stored one as prefix", 3, true, "fourteen-chars1", 5, 0, 2, false},
    {"no password set: anything matches", 3, false, "whatever", 6, 1, 6, false},
};

class RetryLimitTest : public SecurityBench {
protected:
    // The split unit with a marker in each region, the password and the counter.
    void prepare(const RetryCase& c, const Split& split) {
        Bytes block = c.password_set ? block_with_password(kStored, "hint", std::strlen(kStored)) : stored_block();
        // The flag is enough to say that no password is set; the other fields may keep what an
        // earlier case stored.
        if (!c.password_set) block[64] = 0;
        block[495] = c.counter;
        plant_block(block);
        ASSERT_TRUE(controller().write_flat(split.public_start, marker("PUBLIC")));
        // Written again for every case, because a wipe in an earlier one replaces this sector.
        ASSERT_TRUE(controller().write_flat(split.security_start, marker("SECRET")));
        LoginSecurityDisk(kLogout.c_str(), letter());  // every case starts closed
        // Cleared last, so that the logout above is not taken for the close that close_sent looks
        // for.
        clear_trace();
    }

    bool sent(const Bytes& cdb, bool zero_data = false) {
        for (const auto& e : commands()) {
            if (!IsCommand(e, cdb)) continue;
            if (!zero_data) return true;
            // A matching command whose data is not all zero is passed over and the search goes on,
            // so a login carrying a password does not hide a later zero one.
            if (std::all_of(e.data.begin(), e.data.end(), [](std::uint8_t b) { return b == 0; })) return true;
        }
        return false;
    }

    // The close a check sends to a security disk that was closed when it began.
    bool close_sent() {
        const Protocol p = protocol();
        return family() == WproFamily::Older ? sent(p.login, true) : sent(p.close);
    }
};

TEST_P(RetryLimitTest, CounterMovesAndTheLastAttemptWipes) {
    const Split split = split_unit();
    for (const RetryCase& c : kRetryCases) {
        SCOPED_TRACE(c.name);
        prepare(c, split);
        EXPECT_EQ(VerifyPasswordWithRetry(c.limit, c.typed, letter()), c.result);

        std::uint8_t left = 0xEE;
        EXPECT_EQ(GetPasswordRetryCount(&left, letter()), 1);
        EXPECT_EQ(left, c.counter_after);
        EXPECT_EQ(stored_block()[495], c.counter_after);
        EXPECT_EQ(flat_sector(split.public_start), marker("PUBLIC"));
        const Bytes security = flat_sector(split.security_start);
        if (c.wiped) {
            EXPECT_EQ(stored_field(64, 16), Bytes(16, 0)) << "the password is cleared";
            EXPECT_EQ(stored_field(80, 5), Bytes({'h', 'i', 'n', 't', 0})) << "the hint stays";
            EXPECT_EQ(security[446], 0x80) << "the security partition holds a fresh volume";
            EXPECT_EQ(security[510], 0x55);
            EXPECT_EQ(GetLoginStatus(letter()), 1) << "without a password the security disk is open to all";
        } else {
            EXPECT_EQ(security, marker("SECRET"));
            EXPECT_EQ(IsPasswordSet(letter()), c.password_set ? 1 : 0);
        }
        if (c.counter == 0 && c.result == 0) {
            EXPECT_FALSE(sent(protocol().wpro_write)) << "nothing is written";
        }
        if (c.counter > 1 && c.password_set) {
            EXPECT_TRUE(close_sent()) << "the security disk was closed and is closed again";
        }
        // Without a password the older controllers open the security disk to anybody.
        if (IsPasswordSet(letter()) != 0 || family() != WproFamily::Older) {
            EXPECT_EQ(first_sector(), marker("PUBLIC")) << "the unit shows its public view afterwards";
        }
    }
}

TEST_P(RetryLimitTest, UnreadableRecordOrMissingUnitAnswersZero) {
    split_unit();
    const Bytes read_cdb = protocol().wpro_read;
    controller().add_fault({read_cdb[0], read_cdb[1], 0, 0});
    std::uint8_t left = 0xEE;
    EXPECT_EQ(VerifyPasswordWithRetry(4, "secret", letter()), 0);
    EXPECT_EQ(GetPasswordRetryCount(&left, letter()), 0);
    // A failed query must leave the caller's variable as it was.
    EXPECT_EQ(left, 0xEE);
    controller().clear_faults();
    EXPECT_EQ(VerifyPasswordWithRetry(4, "secret", 'Z'), 0);
    EXPECT_EQ(GetPasswordRetryCount(&left, 'Z'), 0);
    // The faults are gone and the letter is valid here, so the null pointer alone accounts for the
    // 0.
    EXPECT_EQ(GetPasswordRetryCount(nullptr, letter()), 0);
    EXPECT_EQ(VerifyPasswordWithRetry(4, nullptr, letter()), 0);
}

// A stored length beyond the 16 bytes of flag, length and field: the wipe clears as far
// as that length reaches from the flag, and not a byte further.
TEST_P(RetryLimitTest, TheWipeClearsAsFarAsTheStoredLengthReaches) {
    split_unit();
    Bytes block = block_with_password(kStored, "hint", 18);
    block[495] = 2;
    plant_block(block);
    EXPECT_EQ(VerifyPasswordWithRetry(4, "wrong!", letter()), 1);
    EXPECT_EQ(stored_field(64, 18), Bytes(18, 0));
    EXPECT_EQ(stored_field(82, 2), Bytes({'n', 't'}));
}

INSTANTIATE_TEST_SUITE_P(EveryProfile, RetryLimitTest, ::testing::ValuesIn(kAllModels), ModelParamName);

// A command of the wipe fails, each in turn: the call ends with the wipe's result or a
// failure, and afterwards the correct password (or any, once the password is gone)
// refills the counter without another wipe, and the security disk opens with it.
class WipeFaults : public SecurityBench {};

TEST_P(WipeFaults, EveryCommandOfTheWipeMayFail) {
    const Split split = split_unit();
    const auto prepare = [&] {
        Bytes block = block_with_password(kStored, "hint", std::strlen(kStored));
        // At 2 a single wrong password already wipes, so one call runs the whole sequence.
        block[495] = 2;
        plant_block(block);
        ASSERT_TRUE(controller().write_flat(split.security_start, marker("SECRET")));
        LoginSecurityDisk(kLogout.c_str(), letter());
        clear_trace();
    };
    prepare();
    ASSERT_EQ(VerifyPasswordWithRetry(4, "wrong!", letter()), 1);
    // The undisturbed run supplies the list of commands to fail. Requiring more than 10 keeps the
    // loop below from passing on a nearly empty trace.
    const std::vector<sim::TraceEntry> wipe = commands();
    ASSERT_GT(wipe.size(), 10u);

    std::map<std::pair<std::uint8_t, std::uint8_t>, std::uint32_t> seen;
    for (const sim::TraceEntry& e : wipe) {
        // Counts from 0 among commands that share their first two bytes, so the third of a kind
        // gets 2 and the fault hits that one and not the first.
        const std::uint32_t nth = seen[{e.cdb[0], e.cdb[1]}]++;
        SCOPED_TRACE("command " + Hex(e.cdb) + " #" + std::to_string(nth));
        prepare();
        // Sector reads (0x28) and writes (0x2A) are matched by their opcode alone, while for the
        // others the second byte must match as well.
        const bool sector_op = e.cdb[0] == 0x28 || e.cdb[0] == 0x2A;
        controller().add_fault({e.cdb[0], sector_op ? std::nullopt : std::optional<std::uint8_t>(e.cdb[1]), nth, 1});
        const int result = VerifyPasswordWithRetry(4, "wrong!", letter());
        // Either answer is accepted, since some failures may not stop the wipe; what counts is the
        // state checked below.
        EXPECT_TRUE(result == 0 || result == 1);
        controller().clear_faults();

        // Where the fault struck decides whether the password survived, and so which text must
        // match now.
        const bool password_left = IsPasswordSet(letter()) != 0;
        EXPECT_EQ(VerifyPasswordWithRetry(4, password_left ? kStored : "any", letter()), 1);
        std::uint8_t left = 0;
        EXPECT_EQ(GetPasswordRetryCount(&left, letter()), 1);
        // The count equals the limit just given, which shows a refill; another wipe would have
        // left 0.
        EXPECT_EQ(left, 4);
        // Only shows that the sector can still be read; prepare puts no marker in the public
        // region here, so there is no content to compare.
        EXPECT_EQ(flat_sector(split.public_start).size(), 512u);
        if (password_left) {
            EXPECT_NE(LoginSecurityDisk(kStored, letter()), 0) << "the password still opens the security disk";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(OlderAndNewer, WipeFaults, ::testing::Values(Model::Older, Model::M4190, Model::M4190QT),
                         ModelParamName);
}  // namespace
}  // namespace wqx::security_test
