// The security disk of every family: login, mismatch, close, state query, plug, and
// the two views of a unit with a security part.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "fixture.h"

namespace wqx::sim::testing {
namespace {

// The security part takes everything after the first 409600 sectors and nothing is reserved, so
// the two views have different capacities.
constexpr Sizes kMode1{409600, kN - 409600, 0, 0};

class Security : public ::testing::TestWithParam<Model> {
protected:
    void SetUp() override {
        d.apply_mode(1, kMode1);
        d.set_password("abcd");
    }
    Dev d{GetParam()};
};

TEST_P(Security, StateMachine) {
    // The steps run in order on one device, each starting from the state the previous one left. A
    // step that must close is therefore preceded by a match, except for the wrong logins at the
    // start.
    struct Step {
        const char* what;
        std::function<void(Dev&)> act;
        bool open;
    };
    // A login with a wrong password still completes as good, so the assertion holds for mismatches
    // too and only the open state tells them apart.
    auto login = [](const char* pw) { return [pw](Dev& x) { ASSERT_TRUE(x.login(pw).good); }; };
    const Step steps[] = {
        {"after the reload", [](Dev&) {}, false},
        {"wrong bytes", login("abce"), false},
        {"wrong length", login("abc"), false},
        {"match", login("abcd"), true},
        {"logout", [](Dev& x) { x.logout(); }, false},
        {"match again", login("abcd"), true},
        {"mismatch closes", login("abcx"), false},
        {"match before reload", login("abcd"), true},
        {"reload closes", [](Dev& x) { x.reload(); }, false},
        {"match before plug", login("abcd"), true},
        {"plug closes", [](Dev& x) { x.fw.power_on(); }, false},
    };
    for (const Step& s : steps) {
        s.act(d);
        EXPECT_EQ(d.ram.security_open, s.open) << s.what;
        // Asks the device through its state query, which must agree with the RAM state.
        EXPECT_EQ(d.reported_open(), s.open) << s.what;
    }
}

TEST_P(Security, TheTwoViewsShowDifferentData) {
    const Bytes pub = pattern(512, 1), sec = pattern(512, 2);
    ASSERT_TRUE(d.write_blocks(0, 0, pub).good);
    EXPECT_EQ(d.capacity(0).first, 409600u - 1);
    ASSERT_TRUE(d.login("abcd").good);
    EXPECT_EQ(d.capacity(0).first, kN - 409600 - 1);
    // Block 0 of the same LUN now maps to the security part, which has not been written yet and
    // reads as zeros.
    EXPECT_EQ(d.read_blocks(0, 0, 1), Bytes(512, 0));
    ASSERT_TRUE(d.write_blocks(0, 0, sec).good);
    d.logout();
    EXPECT_EQ(d.read_blocks(0, 0, 1), pub);
    ASSERT_TRUE(d.login("abcd").good);
    EXPECT_EQ(d.read_blocks(0, 0, 1), sec);
}

// The stored field holds 14 bytes: a longer password matches on its length and
// those 14 bytes.
TEST_P(Security, OnlyTheStoredFourteenBytesAreCompared) {
    d.set_password("0123456789abcdef");
    // Differs from the stored password only in characters 15 and 16, which are not kept, and has
    // the same length of 16.
    ASSERT_TRUE(d.login("0123456789abcdXY").good);
    EXPECT_TRUE(d.ram.security_open);
    // Differs in character 14, the last one kept. The part is open at this point, so the mismatch
    // has to close it.
    ASSERT_TRUE(d.login("0123456789abcXef").good);
    EXPECT_FALSE(d.ram.security_open);
}

TEST_P(Security, WithoutStoredPasswordAnyLoginOpens) {
    Bytes block = d.read_wpro();
    // Clears only the password flag and leaves the rest of the block as read, so the flag alone
    // decides whether a login is compared.
    block[64] = 0;
    d.write_wpro(block);
    ASSERT_TRUE(d.login("anything").good);
    EXPECT_TRUE(d.ram.security_open);
}

TEST_P(Security, ABlockOfZerosCloses) {
    // Opens first, since a closed result would otherwise prove nothing.
    ASSERT_TRUE(d.login("abcd").good);
    // The QT model takes this record as two sectors, the others as one, so the count in byte 11
    // and the buffer size change together.
    const Outcome o =
        d.qt() ? d.out(cdb(0xF1, 0x11, {{11, 2}}), Bytes(1024)) : d.out(cdb(0xF1, 0x11, {{11, 1}}), Bytes(512));
    ASSERT_TRUE(o.good);
    EXPECT_FALSE(d.ram.security_open);
}

INSTANTIATE_TEST_SUITE_P(Models, Security, ::testing::ValuesIn(kAllModels), ModelName{});

}  // namespace
}  // namespace wqx::sim::testing
