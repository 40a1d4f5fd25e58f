// Hiding a drive letter through the Windows host on a fake advapi32, user32 and
// shell32: the policy values written, the broadcast and the shell notice.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "fake_win32.h"
#include "host/windows/native_host.h"
#include "wqx/access.h"

namespace wqx::host::windows_host {
namespace {

using testing::fake;

HKEY const kPolicy = reinterpret_cast<HKEY>(0x9011);
constexpr char kPolicyPath[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";

struct Policy {
    std::map<std::string, DWORD> values;
    std::vector<std::string> shell_notices;
    bool broadcast = false;
    int open_keys = 0;
} policy;

class DriveHidingTest : public ::testing::Test {
protected:
    void SetUp() override {
        policy = Policy{};
        policy.values = {{"NoDrives", 0xFF}, {"NoViewOnDrive", 0xFF}};
        api.RegOpenKeyExA = [](HKEY root, LPCSTR path, DWORD, REGSAM, PHKEY key) -> LONG {
            EXPECT_EQ(root, HKEY_CURRENT_USER);
            EXPECT_STREQ(path, kPolicyPath);
            ++policy.open_keys;
            *key = kPolicy;
            return ERROR_SUCCESS;
        };
        api.RegCreateKeyExA = [](HKEY root, LPCSTR path, DWORD, LPSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES,
                                 PHKEY key, LPDWORD) -> LONG {
            EXPECT_EQ(root, HKEY_CURRENT_USER);
            EXPECT_STREQ(path, kPolicyPath);
            ++policy.open_keys;
            *key = kPolicy;
            return ERROR_SUCCESS;
        };
        api.RegCloseKey = [](HKEY key) -> LONG {
            EXPECT_EQ(key, kPolicy);
            --policy.open_keys;
            return ERROR_SUCCESS;
        };
        api.RegDeleteValueA = [](HKEY, LPCSTR name) -> LONG {
            return policy.values.erase(name) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
        };
        api.RegSetValueExA = [](HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) -> LONG {
            EXPECT_EQ(key, kPolicy);
            EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
            EXPECT_EQ(size, 4u);
            DWORD value = 0;
            std::memcpy(&value, data, sizeof value);
            policy.values[name] = value;
            return ERROR_SUCCESS;
        };
        api.SendMessageTimeoutA = [](HWND window, UINT message, WPARAM w, LPARAM l, UINT, UINT,
                                     PDWORD_PTR) -> LRESULT {
            policy.broadcast = window == HWND_BROADCAST && message == WM_SETTINGCHANGE && w == 0 && l == 0;
            return 1;
        };
        api.SHChangeNotify = [](LONG event, UINT flags, LPCVOID path, LPCVOID) {
            EXPECT_EQ(flags, static_cast<UINT>(SHCNF_PATHA));
            policy.shell_notices.push_back(std::to_string(event) + " " + static_cast<const char*>(path));
        };
        install(&host);
    }
    void TearDown() override { install(nullptr); }

    Win32Api api = testing::failing_api();
    NativeHost host{api};
};

TEST_F(DriveHidingTest, WritesTheMaskOfTheLetterIntoBothPolicyValues) {
    const struct {
        char letter;
        int hide;
        DWORD mask;
        const char* notice;
    } cases[] = {
        {'e', 1, 1u << 4, "128 E:\\"},
        {'Z', 1, 1u << 25, "128 Z:\\"},
        {'E', 0, 0, "256 E:\\"},
    };
    for (const auto& c : cases) {
        SetUp();
        ASSERT_EQ(HideDriveLetter(c.letter, c.hide), 1) << c.letter;
        EXPECT_EQ(policy.values, (std::map<std::string, DWORD>{{"NoDrives", c.mask}, {"NoViewOnDrive", c.mask}}));
        EXPECT_TRUE(policy.broadcast);
        EXPECT_EQ(policy.shell_notices, std::vector<std::string>{c.notice});
        EXPECT_EQ(policy.open_keys, 0) << "every key closed";
    }
}

TEST_F(DriveHidingTest, WritesNothingWithoutThePolicyKey) {
    api.RegOpenKeyExA = [](HKEY, LPCSTR, DWORD, REGSAM, PHKEY) -> LONG { return ERROR_FILE_NOT_FOUND; };
    EXPECT_EQ(HideDriveLetter('E', 1), 0);
    EXPECT_EQ(policy.values.at("NoDrives"), 0xFFu);
    EXPECT_FALSE(policy.broadcast);
}

}  // namespace
}  // namespace wqx::host::windows_host
