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
    controller().add_fault(sim::Fault{0xF1, 0x11, 1, 1});   // a failing login, for the failure texts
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

INSTANTIATE_TEST_SUITE_P(EveryProfile, SecrecyTest, ::testing::ValuesIn(kAllModels), ModelParamName);

}  // namespace
}  // namespace wqx::security_test
