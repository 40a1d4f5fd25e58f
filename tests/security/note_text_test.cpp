// The note and the encoded text of the block, on every profile.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/security/security_bench.h"

namespace wqx::security_test {
namespace {

class NoteTextTest : public SecurityBench {
protected:
    static Bytes padded(std::string_view text, std::size_t size) {
        Bytes b = AsBytes(text);
        b.resize(size, 0);
        return b;
    }
};

TEST_P(NoteTextTest, NoteIsStoredZeroPaddedAndReadBack) {
    ASSERT_EQ(set_password("", "pw", "hint"), 1);
    const Bytes before = stored_block();
    for (const std::string& note : {std::string(40, 'n'), std::string("short note"), std::string()}) {
        SCOPED_TRACE(note.size());
        ASSERT_EQ(SetWPRONote(note.c_str(), letter()), 1);
        EXPECT_EQ(stored_field(96, 40), padded(note, 40));

        // Only the note's bytes are written: no terminator beyond a full field.
        char out[48];
        std::memset(out, 0x55, sizeof out);
        EXPECT_EQ(GetWPRONote(out, letter()), 1);
        EXPECT_EQ(std::string(out, note.size()), note);
        EXPECT_EQ(out[note.size()], 0x55);
    }
    // Everything but the note went back unchanged; the password still works.
    Bytes after = stored_block();
    std::copy(before.begin() + 96, before.begin() + 136, after.begin() + 96);
    EXPECT_EQ(after, before);
    EXPECT_NE(LoginSecurityDisk("pw", letter()), 0);
}

TEST_P(NoteTextTest, NoteLongerThanItsFieldIsRefused) {
    ASSERT_EQ(SetWPRONote("kept", letter()), 1);
    const Bytes before = stored_block();
    EXPECT_EQ(SetWPRONote(std::string(41, 'x').c_str(), letter()), 0);
    EXPECT_EQ(stored_block(), before);
}

TEST_P(NoteTextTest, TextIsStoredRotatedAndTheEditedBlockCopiedOut) {
    std::uint8_t copy[512];
    ASSERT_EQ(SetWPROText("abcd", copy, letter()), 1);
    EXPECT_EQ(stored_field(336, 5), (Bytes{4, 0x61, 0x31, 0xD8, 0x8C}));
    EXPECT_EQ(Bytes(copy, copy + 512), stored_block());

    // Byte i is rotated right by i mod 4, bit 0 coming round to bit 7.
    const std::string text = "\x81\x81\x81\x81\x81\x01\x02\x04";
    ASSERT_EQ(SetWPROText(text.c_str(), copy, letter()), 1);
    EXPECT_EQ(stored_field(336, 9), (Bytes{8, 0x81, 0xC0, 0x60, 0x30, 0x81, 0x80, 0x80, 0x80}));
}

TEST_P(NoteTextTest, TextFillsTheBlockToItsEndAndLongerIsRefused) {
    std::uint8_t copy[512];
    const std::string full(175, 'A');  // 0x41: rotations 0x41, 0xA0, 0x50, 0x28
    ASSERT_EQ(SetWPROText(full.c_str(), copy, letter()), 1);
    const Bytes block = stored_block();
    EXPECT_EQ(block[336], 175);
    EXPECT_EQ(block[511], 0x50);  // index 174: rotated by 2

    std::memset(copy, 0x55, sizeof copy);
    EXPECT_EQ(SetWPROText(std::string(176, 'B').c_str(), copy, letter()), 0);
    EXPECT_EQ(stored_block(), block);
    EXPECT_EQ(Bytes(copy, copy + 512), Bytes(512, 0x55));
}

INSTANTIATE_TEST_SUITE_P(EveryProfile, NoteTextTest, ::testing::ValuesIn(kAllModels), ModelParamName);

}  // namespace
}  // namespace wqx::security_test
