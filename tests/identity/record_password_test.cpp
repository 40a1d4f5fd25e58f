// The WPRO functions on a record the caller opened and locked, held against the login
// and password entry points of a drive letter.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "tests/identity/locked_record.h"
#include "tests/reserved/bench_layouts.h"
#include "wqx/identity.h"
#include "wqx/security.h"

namespace wqx::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
// Seventeen 0xFF characters, which LoginSecurityDisk takes as a request to log out: it returns 0,
// and the login status is 0 afterwards. The parentheses matter, since braces would make a string
// of two characters.
const std::string kLogout(17, '\xFF');

// The results become parameter names, which must be distinct within a suite. Two models that both
// fall through to "Other" would clash, so a model added to the list needs its own case.
std::string ModelName(sim::Model m) {
    switch (m) {
    case sim::Model::Older:
        return "Older";
    case sim::Model::M4190:
        return "M4190";
    case sim::Model::M4190QT:
        return "M4190QT";
    default:
        return "Other";
    }
}

class RecordPasswords : public DeviceFixture, public ::testing::WithParamInterface<sim::Model> {
protected:
    // Builds a device with the password and, if a hint is given, copies it to WPRO byte 80 without
    // a terminator; sixteen characters fill bytes 80 to 95. Callers go on with the returned
    // device, since rewriting the blocks yields a new description.
    sim::BenchDevice with_password(const std::string& password, const std::string& hint = "") {
        const sim::BenchDevice d = add_with_layout(GetParam(), Layout(0, 0, 0, 0, password));
        if (hint.empty()) return d;
        return RewriteBlocks(bench(), d.id,
                             [&](Bytes&, Bytes& wpro) { std::copy(hint.begin(), hint.end(), wpro.begin() + 80); });
    }
    // Also refills `trace_`, so it invalidates a pointer obtained earlier from login_command.
    bool sent_login(const sim::BenchDevice& d) { return login_command(d) != nullptr; }
    // The login command the device received last, or null.
    const sim::TraceEntry* login_command(const sim::BenchDevice& d) {
        // Kept in a member because the returned pointer points into it. It stays valid until the
        // next call of login_command or sent_login, or the end of the fixture.
        trace_ = Commands(bench(), d.id, 0xF1);
        // Walks backwards, so that the newest of several logins is found first.
        for (auto e = trace_.rbegin(); e != trace_.rend(); ++e)
            if (e->cdb[1] == 0x11) return &*e;
        return nullptr;
    }

private:
    std::vector<sim::TraceEntry> trace_;
};

TEST_P(RecordPasswords, StoredPasswordOpensTheSecurityDiskAsLoginDoes) {
    const sim::BenchDevice d = with_password("secret");
    const char letter = letter_of(d);
    {
        // The inner scope unlocks and closes the record before LoginSecurityDisk is called on the
        // drive letter.
        LockedRecord record(letter);
        // Three near misses: one letter in the wrong case, the right text with a length one short,
        // and a null pointer with a plausible length.
        EXPECT_EQ(LoginStoredPassword(record.get(), "secreT", 6), 0);
        EXPECT_EQ(LoginStoredPassword(record.get(), "secret", 5), 0);
        EXPECT_EQ(LoginStoredPassword(record.get(), nullptr, 6), 0);
        // The wrong passwords are turned down without a login command reaching the device.
        EXPECT_FALSE(sent_login(d));
        EXPECT_EQ(GetLoginStatus(letter), 0);

        EXPECT_NE(LoginStoredPassword(record.get(), "secret", 6), 0);
        // The family's login command: one sector, two on family 16-18.
        const sim::TraceEntry* login = login_command(d);
        ASSERT_NE(login, nullptr);
        // Goes into command byte 11 and sets the transfer length: two sectors make 1024 bytes with
        // M4190QT, one makes 512 with the others.
        const std::uint8_t sectors = GetParam() == sim::Model::M4190QT ? 2 : 1;
        Bytes cdb(16, 0);
        cdb[0] = 0xF1, cdb[1] = 0x11, cdb[11] = sectors;
        // Compares the full sixteen bytes, so the bytes not set here must be zero in the command
        // sent.
        EXPECT_EQ(login->cdb, cdb);
        EXPECT_EQ(login->length, sectors * 512u);
    }
    EXPECT_NE(GetLoginStatus(letter), 0);
    EXPECT_EQ(LoginSecurityDisk(kLogout.c_str(), letter), 0);
    EXPECT_EQ(GetLoginStatus(letter), 0);
}

TEST_P(RecordPasswords, ChangedPasswordIsTheOneLoginTakes) {
    const sim::BenchDevice d = with_password("secret", "my hint");
    const char letter = letter_of(d);
    {
        LockedRecord record(letter);
        // "wrong!" is as long as the stored password, so the refusal has to come from the
        // characters and not from the length.
        EXPECT_EQ(ChangePasswordOnRecord(record.get(), "wrong!", 6, "fresh", 5), 0);
        ASSERT_EQ(ChangePasswordOnRecord(record.get(), "secret", 6, "fresh", 5), 1);
    }
    EXPECT_EQ(LoginSecurityDisk("secret", letter), 0);
    // The new password is one character shorter than the old one; a leftover last character
    // counted as part of it would make this login fail.
    EXPECT_NE(LoginSecurityDisk("fresh", letter), 0);
    // One byte larger than the size passed and filled with zeros, so the text is terminated even
    // if the call fills the whole size.
    char hint[WQX_HINT_SIZE + 1] = {};
    ASSERT_EQ(GetPasswordHint(hint, WQX_HINT_SIZE, letter), 1);
    EXPECT_STREQ(hint, "my hint");
}

TEST_P(RecordPasswords, PasswordsLongerThanTheFieldAreRefusedWithNothingWritten) {
    const sim::BenchDevice d = with_password("secret");
    const Bytes before = StoredWpro(bench(), d.id);
    LockedRecord record(letter_of(d));
    const std::string fifteen(15, 'p');
    EXPECT_EQ(ChangePasswordOnRecord(record.get(), "secret", 6, fifteen.c_str(), 15), 0);
    EXPECT_EQ(ChangePasswordOnRecord(record.get(), "secret", 6, "x", -1), 0);
    EXPECT_EQ(LoginStoredPassword(record.get(), fifteen.c_str(), 15), 0);
    // The whole block is compared, so a refused change that had altered some other byte would show
    // up as well.
    EXPECT_EQ(StoredWpro(bench(), d.id), before);
    EXPECT_FALSE(sent_login(d));
}

TEST_P(RecordPasswords, HintAndFlagComeFromTheRealBlock) {
    const sim::BenchDevice d = with_password("secret", "0123456789abcdef");
    LockedRecord record(letter_of(d));
    EXPECT_EQ(IsPasswordSetOnRecord(record.get()), 1);
    // The filler shows how far each call writes: the first '#' left standing marks the end.
    std::array<char, 20> hint;
    hint.fill('#');
    ASSERT_EQ(GetPasswordHintOnRecord(record.get(), hint.data(), 20), 1);
    // The hint is sixteen characters long and the seventeenth byte is still '#', so no terminator
    // is added even though the buffer has room. Callers have to terminate the text themselves.
    EXPECT_EQ(std::string(hint.data(), 17), "0123456789abcdef#");
    hint.fill('#');
    ASSERT_EQ(GetPasswordHintOnRecord(record.get(), hint.data(), 3), 1);
    // With a size of 3 the hint is cut to "012", and the byte behind it is not touched.
    EXPECT_EQ(std::string(hint.data(), 4), "012#");
}

INSTANTIATE_TEST_SUITE_P(Models, RecordPasswords,
                         ::testing::Values(sim::Model::Older, sim::Model::M4190, sim::Model::M4190QT),
                         [](const auto& test) { return ModelName(test.param); });

class RecordFlags : public DeviceFixture {};

TEST_F(RecordFlags, NoPasswordGivesTheTextAsFarAsTheBufferHoldsIt) {
    const sim::BenchDevice d = add_with_layout(sim::Model::M4190, Layout());
    LockedRecord record(letter_of(d));
    EXPECT_EQ(IsPasswordSetOnRecord(record.get()), 0);
    std::array<char, 20> hint;
    hint.fill('#');
    ASSERT_EQ(GetPasswordHintOnRecord(record.get(), hint.data(), 20), 1);
    // The buffer was full of '#', so the comparison holds only if the call writes a terminator
    // after the fifteen characters.
    EXPECT_STREQ(hint.data(), "Its not Existed");
    hint.fill('#');
    ASSERT_EQ(GetPasswordHintOnRecord(record.get(), hint.data(), 4), 1);
    // A size of 4 leaves no room for the terminator: the result is "Its " and the fifth byte keeps
    // its '#'.
    EXPECT_EQ(std::string(hint.data(), 5), "Its #");
}

TEST_F(RecordFlags, OnlyFlagOneCountsAsSet) {
    const sim::BenchDevice added = add_with_layout(sim::Model::Older, Layout(0, 0, 0, 0, "secret"));
    // Byte 64 of WPRO is the password flag. The password itself stays stored, so a test for a
    // nonzero flag would report it as set.
    const sim::BenchDevice d = RewriteBlocks(bench(), added.id, [](Bytes&, Bytes& wpro) { wpro[64] = 2; });
    LockedRecord record(letter_of(d));
    EXPECT_EQ(IsPasswordSetOnRecord(record.get()), 0);
}

// Family 16-18 answers two sectors with the block in the second: a first sector that
// says otherwise is not looked at.
TEST_F(RecordFlags, Family16to18IsReadFromItsSecondSector) {
    const sim::BenchDevice d = add_with_layout(sim::Model::M4190QT, Layout(0, 0, 0, 0, "secret"));
    sim::PersistentDevice& c = bench().controller(d.id);
    Bytes cdb(16, 0), both(1024);
    // Reads both sectors straight from the simulated controller, bypassing the library. The same
    // command with 0xF1 in byte 0 writes them back.
    cdb[0] = 0xF0, cdb[1] = 0x10, cdb[11] = 2;
    ASSERT_TRUE(c.execute(sim::Command{cdb, 0, sim::Direction::In, both}, {}).good);
    // Clears the flag in the first sector. Its counterpart in the second, at byte 512 + 64 = 576,
    // stays set and is the one that should be read.
    both[64] = 0;
    cdb[0] = 0xF1;
    ASSERT_TRUE(c.execute(sim::Command{cdb, 0, sim::Direction::Out, both}, {}).good);

    LockedRecord record(letter_of(d));
    EXPECT_EQ(IsPasswordSetOnRecord(record.get()), 1);
    EXPECT_NE(LoginStoredPassword(record.get(), "secret", 6), 0);
}

struct SizeCase {
    const char* name;
    std::uint8_t luns;      // byte 480
    bool z;                 // byte 499 is 'Z'
    std::uint32_t a, b, c;  // expected; c == 7 means "not written"
};

// The products wrap at 32 bits, and the expected value relies on it: 0x01020304 * 1024 is
// 0x4080C1000, of which 0x080C1000 remains.
const SizeCase kSizes[] = {
    {"OneLunNoMarker", 0, false, 0x01020304u * 1024, 0, 7},
    {"TwoLunsWithMarker", 2, true, 0x01020304u * 1024, 0x00ABCDEF, 0x05060708},
};

class WproSizes : public DeviceFixture, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(WproSizes, AreTakenFromTheOlderFields) {
    const SizeCase& s = GetParam();
    const sim::BenchDevice added = add_with_layout(sim::Model::Older, Layout());
    const sim::BenchDevice d = RewriteBlocks(bench(), added.id, [&](Bytes&, Bytes& wpro) {
        wpro[480] = s.luns;
        // Each size is split into two big-endian halves: bytes 488, 489, 482 and 483 give
        // 0x01020304; 490, 491, 484 and 485 give 0x05060708. Both cases store them, yet in the
        // first one the third size is not handed out.
        wpro[488] = 0x01, wpro[489] = 0x02, wpro[482] = 0x03, wpro[483] = 0x04;
        wpro[490] = 0x05, wpro[491] = 0x06, wpro[484] = 0x07, wpro[485] = 0x08;
        wpro[499] = s.z ? 'Z' : 0;
        wpro[500] = 0x00, wpro[501] = 0xAB, wpro[502] = 0xCD, wpro[503] = 0xEF;
    });
    LockedRecord record(letter_of(d));
    // Starting at 7 tells an output that was set to 0 from one that was not written at all.
    std::uint32_t a = 7, b = 7, c = 7;
    ASSERT_EQ(GetWproSizes(record.get(), &a, &b, &c), 1);
    EXPECT_EQ(a, s.a);
    EXPECT_EQ(b, s.b);
    EXPECT_EQ(c, s.c);
}

INSTANTIATE_TEST_SUITE_P(Cases, WproSizes, ::testing::ValuesIn(kSizes),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(RecordFlags, WproSizesOfANewerControllerAreNotWritten) {
    const sim::BenchDevice d = add_with_layout(sim::Model::M4190, Layout(0, 1024));
    LockedRecord record(letter_of(d));
    std::uint32_t a = 7, b = 7, c = 7;
    ASSERT_EQ(GetWproSizes(record.get(), &a, &b, &c), 1);
    // Three untouched sevens make 21. The call still returns 1, so callers have to initialise the
    // outputs before relying on them.
    EXPECT_EQ(a + b + c, 21u);
}

}  // namespace
}  // namespace wqx::test
