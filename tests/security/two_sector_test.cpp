// Family 16-18 keeps the block in the second of two sectors: a first sector that
// differs from it is never taken for the block, and every write makes both equal.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/security/security_bench.h"

namespace wqx::security_test {
namespace {

class TwoSectorTest : public SecurityBench {
protected:
    // The first sector claims another password and hint than the block itself.
    void plant_differing_sectors() {
        const Bytes decoy = block_with_password("first1", "decoy hint", 6);
        block_ = block_with_password("second", "real hint", 6);
        plant_block(block_, &decoy);
    }

    Bytes last_write_data() {
        Bytes data;
        for (const auto& e : commands())
            if (IsCommand(e, protocol().wpro_write)) data = e.data;
        return data;
    }

    Bytes block_;
};

TEST_P(TwoSectorTest, LoginComparesAndSendsTheSecondSector) {
    plant_differing_sectors();
    EXPECT_EQ(LoginSecurityDisk("first1", letter()), 0);
    clear_trace();
    EXPECT_EQ(LoginSecurityDisk("second", letter()), 1);
    Bytes sent;
    for (const auto& e : commands())
        if (IsCommand(e, protocol().login)) sent = e.data;
    EXPECT_EQ(sent, ExpectedLoginData(family(), block_, "second"));
}

TEST_P(TwoSectorTest, ReadersTakeTheSecondSector) {
    plant_differing_sectors();
    char hint[16] = {};
    EXPECT_EQ(GetPasswordHint(hint, sizeof hint, letter()), 1);
    EXPECT_EQ(std::string(hint), "real hint");

    // A first sector with a password does not make a block without one protected.
    Bytes open_block = block_;
    open_block[64] = 0;
    plant_block(open_block, &block_);
    EXPECT_EQ(IsPasswordSet(letter()), 0);
    EXPECT_EQ(GetLoginStatus(letter()), 1);
}

TEST_P(TwoSectorTest, EveryWriterSendsTwoEqualSectorsBuiltOnTheSecond) {
    plant_differing_sectors();
    struct Case {
        const char* name;
        int (*write)(char letter);
    };
    const Case cases[] = {
        {"change", [](char l) { return ChangePassword("second", "newpw", "h3", l); }},
        {"note", [](char l) { return SetWPRONote("a note", l); }},
        {"text",
         [](char l) {
             std::uint8_t copy[512];
             return SetWPROText("abcd", copy, l);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plant_differing_sectors();
        clear_trace();
        ASSERT_EQ(c.write(letter()), 1);
        const Bytes data = last_write_data();
        ASSERT_EQ(data.size(), 1024u);
        EXPECT_TRUE(std::equal(data.begin(), data.begin() + 512, data.begin() + 512));
        const auto copies = stored_copies();
        ASSERT_EQ(copies.size(), 2u);
        EXPECT_EQ(copies[0], copies[1]);
        // Built on the block, not on the decoy: its hint survives every writer but the change.
        if (std::string(c.name) != "change") {
            EXPECT_EQ(std::string(copies[1].begin() + 80, copies[1].begin() + 89), "real hint");
        }
    }
    EXPECT_EQ(std::memcmp(stored_block().data() + 337, "a\x31\xD8\x8C", 4), 0);
}

INSTANTIATE_TEST_SUITE_P(Family16to18, TwoSectorTest, ::testing::Values(Model::M4190QT), ModelParamName);

}  // namespace
}  // namespace wqx::security_test
