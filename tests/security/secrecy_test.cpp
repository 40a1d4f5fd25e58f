// No password the library handles shows in the debugger output or in anything the
// device trace keeps.
#include <gtest/gtest.h>

#include "tests/security/security_bench.h"

namespace wqx::security_test {
namespace {

class SecrecyTest : public SecurityBench {};

std::string HexOf(std::string_view text) {
    std::string out;
    char buf[3];
    for (unsigned char c : text) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        out += buf;
    }
    return out;
}

TEST_P(SecrecyTest, PasswordsNeverReachDiagnosticsOrTheTrace) {
    const std::string first = "Zq7#Secret";
    const std::string second = "Xv3!Hidden";
    controller().add_fault(sim::Fault{0xF1, 0x11, 1, 1});  // a failing login, for the failure texts
    ASSERT_EQ(ChangePassword("", first.c_str(), "hint", letter()), 1);
    LoginSecurityDisk(first.c_str(), letter());
    LoginSecurityDisk(first.c_str(), letter());
    LoginSecurityDisk(second.c_str(), letter());
    ASSERT_EQ(ChangePassword(first.c_str(), second.c_str(), "hint", letter()), 1);
    ASSERT_EQ(ChangePassword(second.c_str(), "", "hint", letter()), 1);

    std::string seen = host().diagnostics().output();
    for (const auto& e : controller().trace()) seen += e.to_text() + "\n" + e.to_json().dump() + "\n";
    for (const std::string& secret : {first, second}) {
        EXPECT_EQ(seen.find(secret), std::string::npos) << secret;
        EXPECT_EQ(seen.find(HexOf(secret)), std::string::npos) << secret;
        EXPECT_EQ(seen.find(HexOf(secret.substr(0, 4))), std::string::npos) << secret;
    }
}

// A login puts the whole typed text into what it sends (on the newer families only
// when it matches, so the stored password has the typed length here). Two passwords
// of the same length that differ in every byte must leave the same trace: then none
// of their bytes is kept, however long the text.
TEST_P(SecrecyTest, NoByteOfALongLoginReachesTheTrace) {
    for (const std::size_t length : {std::size_t{100}, std::size_t{500}}) {
        std::vector<Bytes> kept;
        for (const char base : {'a', 'A'}) {
            std::string password(length, 0);
            for (std::size_t i = 0; i < length; ++i) password[i] = static_cast<char>(base + i % 26);
            plant_block(block_with_password(password, "", length));
            clear_trace();
            LoginSecurityDisk(password.c_str(), letter());
            Bytes data;
            for (const auto& e : commands())
                if (IsCommand(e, protocol().login)) data.insert(data.end(), e.data.begin(), e.data.end());
            kept.push_back(data);
        }
        // The newer families send nothing for a length the block cannot hold.
        if (length == 100) {
            EXPECT_FALSE(kept[0].empty());
        }
        EXPECT_EQ(kept[0], kept[1]) << length;
    }
}

// A login whose data phase is not whole sectors is refused, but the trace keeps what
// was sent: the part of a sector is masked as a whole one would be.
TEST_P(SecrecyTest, NoByteOfALoginInPartOfASectorReachesTheTrace) {
    for (const std::size_t bytes : {std::size_t{300}, std::size_t{700}}) {
        std::vector<Bytes> kept;
        for (const std::uint8_t base : {std::uint8_t{'a'}, std::uint8_t{'A'}}) {
            // A 200-byte password in the block form (flag at 64) and, on the newer
            // families, in the 32-byte login record before it.
            Bytes data(bytes, 0);
            std::vector<std::pair<std::size_t, std::size_t>> carriers{{64, 200}};
            if (family() != WproFamily::Older) carriers.emplace_back(0, 30);
            for (const auto& [at, room] : carriers) {
                data[at] = 1;
                data[at + 1] = 200;
                for (std::size_t i = at + 2; i < std::min(at + 2 + room, bytes); ++i)
                    data[i] = static_cast<std::uint8_t>(base + i % 26);
            }
            clear_trace();
            EXPECT_FALSE(device_command(protocol().login, sim::Direction::Out, data)) << bytes;
            const auto traced = controller().trace();
            ASSERT_FALSE(traced.empty());
            kept.push_back(traced.back().data);
        }
        EXPECT_EQ(kept[0].size(), bytes);
        EXPECT_EQ(kept[0], kept[1]) << bytes;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryProfile, SecrecyTest, ::testing::ValuesIn(kAllModels), ModelParamName);

}  // namespace
}  // namespace wqx::security_test
