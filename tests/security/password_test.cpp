// Setting, changing and clearing the password and its hint, on every profile.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/security/security_bench.h"

namespace wqx::security_test {
namespace {

// Checks which passwords and hints are accepted and that a change touches nothing else in the
// 512-byte block. Each test puts a known state in place with set_password or plant_block, makes
// the call and compares the stored bytes. The fields involved are the flag at byte 64, the length
// at 65, the password at 66 to 79 and the hint at 80 to 95. A refused or failed change must leave
// the stored password as it was.
class PasswordTest : public SecurityBench {
protected:
    // Looks at everything in the trace, so callers clear it right before the change they examine.
    bool sent_block_write() {
        for (const auto& e : commands())
            if (IsCommand(e, protocol().wpro_write)) return true;
        return false;
    }

    // A block with a distinct byte everywhere, so that a writer that loses a byte shows.
    Bytes patterned_block() {
        Bytes block(512);
        // Since 7 is odd, a value comes back only after 256 bytes: index 36 gives 255 and index 37
        // wraps to 6. Bytes that are shifted or zeroed therefore show up in a comparison.
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 7 + 3);
        // The pattern would put a nonzero flag here; 0 means no password, so a change with an
        // empty old password is accepted.
        block[64] = 0;
        return block;
    }
};

TEST_P(PasswordTest, AcceptedPasswordsAlwaysLogInAndLongerOnesAreRefused) {
    // 1 and 13 lie inside the 14-byte field, 14 fills it, and 15 and 16 go beyond it and must be
    // refused whole, not cut short.
    for (const std::size_t length : {1u, 13u, 14u, 15u, 16u}) {
        SCOPED_TRACE(length);
        // Removes the password of the round before, because set_password below gives an empty old
        // one.
        plant_block(Bytes(512, 0));
        const Bytes before = stored_block();
        const std::string password = std::string("ABCDEFGHIJKLMNOP").substr(0, length);
        const int changed = set_password("", password.c_str(), "hint");
        if (length > 14) {
            EXPECT_EQ(changed, 0);
            EXPECT_EQ(stored_block(), before);
            continue;
        }
        ASSERT_EQ(changed, 1);
        const Bytes block = stored_block();
        EXPECT_EQ(block[65], length);
        EXPECT_EQ(Bytes(block.begin() + 66, block.begin() + 66 + static_cast<std::ptrdiff_t>(length)),
                  AsBytes(password));
        EXPECT_EQ(LoginSecurityDisk(kLogout.c_str(), letter()), 0);
        EXPECT_NE(LoginSecurityDisk(password.c_str(), letter()), 0);
    }
}

// A block written with a length beyond the field (16, of which 14 bytes are held):
// the host judges it as the controllers do, so that password still works.
TEST_P(PasswordTest, StoredLengthBeyondTheFieldMatchesOnTheHeldBytes) {
    // The field ends at byte 79 and the hint begins with "zz" at 80. The 16 typed letters match on
    // length 16 and the 14 held bytes; a comparison running on would meet "zz" instead of "op".
    // The 14-letter text fails on its length alone.
    plant_block(block_with_password("abcdefghijklmn", "zz-hint", 16));
    EXPECT_EQ(LoginSecurityDisk("abcdefghijklmnop", letter()), 1);
    EXPECT_EQ(LoginSecurityDisk("abcdefghijklmn", letter()), 0);
    EXPECT_EQ(set_password("abcdefghijklmnop", "short", "h"), 1);
    EXPECT_NE(LoginSecurityDisk("short", letter()), 0);
}

TEST_P(PasswordTest, OldPasswordMustMatchInLengthAndBytes) {
    ASSERT_EQ(set_password("", "pass1", "hint"), 1);
    const Bytes before = stored_block();
    // A prefix, two extensions, another letter case and the empty string: each has to be turned
    // down before a block write is sent.
    for (const char* wrong : {"pass", "pass12", "Pass1", "", "pass1\xFF"}) {
        SCOPED_TRACE(wrong);
        clear_trace();
        EXPECT_EQ(set_password(wrong, "next", "other"), 0);
        EXPECT_FALSE(sent_block_write());
        EXPECT_EQ(stored_block(), before);
    }
    EXPECT_EQ(set_password("pass1", "next", "other"), 1);
    EXPECT_EQ(stored_block()[65], 4);
}

TEST_P(PasswordTest, WithoutPasswordTheOldTextIsNotLookedAt) {
    // Flag 0 with leftovers in the other password fields.
    Bytes block = block_with_password("abc", "", 3);
    // The flag alone decides, so the leftover length 3 and "abc" are ignored and even an old text
    // longer than the field is accepted.
    block[64] = 0;
    plant_block(block);
    EXPECT_EQ(set_password("something else entirely", "pw", ""), 1);
    EXPECT_EQ(stored_block()[64], 1);
    EXPECT_EQ(stored_block()[65], 2);
}

TEST_P(PasswordTest, ChangeRewritesOnlyThePasswordAndHintFields) {
    const Bytes pattern = patterned_block();
    plant_block(pattern);
    ASSERT_EQ(set_password("", "new", "abc"), 1);
    Bytes expected = pattern;
    // Both fields are zeroed to their full size before the new bytes go in, so after "abc" at 80
    // to 82 the bytes 83 to 95 must be 0 and not the old pattern.
    std::fill(expected.begin() + 64, expected.begin() + 96, 0);
    expected[64] = 1;
    expected[65] = 3;
    std::memcpy(expected.data() + 66, "new", 3);
    std::memcpy(expected.data() + 80, "abc", 3);
    EXPECT_EQ(stored_block(), expected);
    for (const Bytes& copy : stored_copies()) EXPECT_EQ(copy, expected);

    // A clear with hint "abc": flag 1, length 0, a zero password field, the hint.
    ASSERT_EQ(set_password("new", "", "abc"), 1);
    expected[65] = 0;
    std::fill(expected.begin() + 66, expected.begin() + 80, 0);
    EXPECT_EQ(stored_block(), expected);
}

TEST_P(PasswordTest, HintUpToSixteenBytesIsStoredAndLongerIsRefused) {
    const std::string full(16, 'h');
    ASSERT_EQ(set_password("", "pw", full.c_str()), 1);
    EXPECT_EQ(stored_field(80, 16), AsBytes(full));
    // The password is right here, so the 17-byte hint alone causes the refusal.
    EXPECT_EQ(set_password("pw", "pw", std::string(17, 'x').c_str()), 0);
    EXPECT_EQ(stored_field(80, 16), AsBytes(full));

    // A shorter hint clears what the longer one left.
    ASSERT_EQ(set_password("pw", "pw", "ab"), 1);
    Bytes expected(16, 0);
    expected[0] = 'a';
    expected[1] = 'b';
    EXPECT_EQ(stored_field(80, 16), expected);
}

TEST_P(PasswordTest, HintIsCopiedForTheGivenSizeOnly) {
    ASSERT_EQ(set_password("", "pw", "0123456789abcdef"), 1);
    struct Case {
        int size;
        std::size_t copied;
    };
    // Size 0 still answers 1 but writes nothing, 8 cuts the hint without a terminator, 16 takes it
    // whole, and 20 copies 16 bytes and zeroes the remaining 4.
    for (const Case c : {Case{0, 0}, Case{8, 8}, Case{16, 16}, Case{20, 16}}) {
        SCOPED_TRACE(c.size);
        char buffer[32];
        // The filler tells bytes that were never touched from bytes that were set to 0.
        std::memset(buffer, 0x55, sizeof buffer);
        EXPECT_EQ(GetPasswordHint(buffer, c.size, letter()), 1);
        EXPECT_EQ(std::string(buffer, c.copied), std::string("0123456789abcdef").substr(0, c.copied));
        for (int i = static_cast<int>(c.copied); i < c.size; ++i) EXPECT_EQ(buffer[i], 0) << i;
        for (int i = c.size; i < 32; ++i) EXPECT_EQ(buffer[i], 0x55) << i;
    }
}

TEST_P(PasswordTest, HintWithoutPasswordIsZeroAndAnEmptyBuffer) {
    Bytes block = block_with_password("", "leftover", 0);
    // With flag 0 the stored "leftover" must not come out, and the buffer is zeroed rather than
    // left alone.
    block[64] = 0;
    plant_block(block);
    char buffer[16];
    std::memset(buffer, 0x55, sizeof buffer);
    EXPECT_EQ(GetPasswordHint(buffer, 16, letter()), 0);
    EXPECT_EQ(std::string(buffer, 16), std::string(16, '\0'));
}

TEST_P(PasswordTest, FailedBlockReadOrWriteFailsTheChange) {
    const Protocol p = protocol();
    for (const Bytes& command : {p.wpro_read, p.wpro_write}) {
        SCOPED_TRACE(Hex(command));
        plant_block(Bytes(512, 0));
        controller().clear_faults();
        controller().add_fault(sim::Fault{command[0], command[1], 0, 0});
        clear_trace();
        EXPECT_EQ(set_password("", "pw", "h"), 0);
        controller().clear_faults();
        EXPECT_EQ(stored_block()[64], 0);
        // With a failing write the command is still sent, so its absence can be demanded only when
        // the read before it fails.
        if (command == p.wpro_read) {
            EXPECT_FALSE(sent_block_write());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryProfile, PasswordTest, ::testing::ValuesIn(kAllModels), ModelParamName);

}  // namespace
}  // namespace wqx::security_test
