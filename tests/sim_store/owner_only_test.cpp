// Every file the store makes is its owner's alone: a device's state holds its password.
#ifdef _WIN32
#include <windows.h>

#include <aclapi.h>
#else
#include <sys/stat.h>
#endif

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/store/store.h"
#include "temp_dir.h"

namespace wqx::sim {
namespace {

#ifdef _WIN32
// Whether an ACE of the file's DACL lets anyone but its user in. The local system's
// account is not counted: wine shows it on every file.
bool others_may_open(const fs::path& file) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(file.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return true;
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    std::vector<BYTE> user(256);
    DWORD length = 0;
    GetTokenInformation(token, TokenUser, user.data(), static_cast<DWORD>(user.size()), &length);
    CloseHandle(token);
    PSID me = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
    BYTE system_sid[SECURITY_MAX_SID_SIZE];
    DWORD system_size = sizeof system_sid;
    CreateWellKnownSid(WinLocalSystemSid, nullptr, system_sid, &system_size);
    bool others = dacl == nullptr;  // no DACL: everyone may
    for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace) || static_cast<ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        PSID sid = &static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
        if (!EqualSid(sid, me) && !EqualSid(sid, system_sid)) others = true;
    }
    LocalFree(descriptor);
    return others;
}
#else
bool others_may_open(const fs::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) != 0 || (st.st_mode & 077) != 0;
}
#endif

TEST(OwnerOnlyTest, EveryFileOfABenchIsTheOwnersAlone) {
    test::TempDir tmp;
    const fs::path dir = tmp.path() / "bench";
    BenchDir bench = BenchDir::create(dir, {{"n", 0}});
    bench.update([](nlohmann::json& doc) {
        doc["n"] = 1;
        return true;
    });
    DeviceDir device = bench.device(1);
    {
        const FileLock lock = device.lock();
        device.write_blob("cid.bin", std::vector<std::uint8_t>{1, 2, 3});
        device.write_doc("state.json", {{"password", "kept"}});
        ASSERT_TRUE(device.media(1 << 20).write(0, std::vector<std::uint8_t>(512, 7)));
        device.append_trace("a line");
        device.generation().bump();
    }
    ASSERT_TRUE(device.try_hold().has_value());

    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        EXPECT_FALSE(others_may_open(entry.path())) << entry.path();
    }
    EXPECT_GE(files, 10u);

    // The check itself: a file made with the system's defaults is open to others.
    const fs::path plain = tmp.path() / "plain.txt";
    std::ofstream(plain) << "x";
#ifndef _WIN32
    fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                               fs::perms::others_read);
#endif
    EXPECT_TRUE(others_may_open(plain));
}

}  // namespace
}  // namespace wqx::sim
