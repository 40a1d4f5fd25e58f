// A device that another process unplugs and plugs again while the library works on it:
// every call ends with its failure value or its result, never with a crash.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "support/bench_fixture.h"
#include "wqx/wqx.h"

namespace wqx::sim {
namespace {

class VanishingDeviceTest : public BenchFixture {};

// The hands of an operator in another process: hot-plug the device `rounds` times.
pid_t start_replugging(const std::filesystem::path& dir, std::uint32_t id, int rounds) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    int status = 0;
    try {
        Bench bench = Bench::open(dir);
        for (int i = 0; i < rounds; ++i) {
            bench.unplug(id);
            bench.plug(id);
        }
    } catch (...) {
        status = 1;
    }
    ::_exit(status);
}

TEST_F(VanishingDeviceTest, EveryEntryPointSurvivesADeviceThatComesAndGoes) {
    AddOptions options;
    options.capacity_sectors = 64 * 2048;
    const BenchDevice d = add_device(options);
    const pid_t child = start_replugging(bench_dir(), d.id, 150);
    ASSERT_GT(child, 0);

    int status = 0;
    for (int round = 0; ::waitpid(child, &status, WNOHANG) == 0 && round < 2000; ++round) {
        char letters[26] = {};
        const int n = GetSysInfo(letters, nullptr, nullptr);
        EXPECT_GE(n, 0);
        EXPECT_LE(n, 1);
        WqxDiskIdentity identity{};
        GetDiskIdentity('D', &identity);
        const int login = LoginSecurityDisk("secret", 'D');
        EXPECT_TRUE(login == 0 || login == 1) << login;
        char hint[WQX_HINT_SIZE + 1] = {};
        GetPasswordHint(hint, WQX_HINT_SIZE, 'D');
        std::uint8_t sector[512] = {};
        ReadHiddenArea('D', 0, 1, sector);
        std::uint32_t total = 0, pub = 0, sec = 0, ind = 0, res = 0;
        std::uint8_t wp = 0;
        GetDiskCurrentMode(&total, &pub, &sec, &ind, &res, &wp, 'D');
        EXPECT_LE(GetDeviceOrdinal('D'), 1);
    }
    if (::waitpid(child, &status, 0) == child) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Once the hands are still, the device is there and answers again.
    char letters[26] = {};
    EXPECT_EQ(GetSysInfo(letters, nullptr, nullptr), 1);
    EXPECT_EQ(letters[0], 'D');
}

// The letters of one listing, each at most once: a device that comes and goes between
// the units of one listing cannot shift the others onto a letter already listed.
TEST_F(VanishingDeviceTest, ListingsNameEachLetterOnce) {
    AddOptions options;
    options.capacity_sectors = 64 * 2048;
    const BenchDevice first = add_device(options);
    add_device(options);
    add_device(options);
    const pid_t child = start_replugging(bench_dir(), first.id, 100);
    ASSERT_GT(child, 0);

    const struct {
        const char* name;
        int (*list)(char*);
    } listings[] = {
        {"GetSysInfo", [](char* out) { return GetSysInfo(out, nullptr, nullptr); }},
        {"ListDiskDrives", ListDiskDrives},
    };
    int status = 0;
    int doubled = 0;
    for (int round = 0; ::waitpid(child, &status, WNOHANG) == 0 && round < 2000; ++round) {
        for (const auto& l : listings) {
            char letters[26] = {};
            const int n = l.list(letters);
            ASSERT_GE(n, 0);
            ASSERT_LE(n, 3);
            std::string seen(letters, static_cast<std::size_t>(n));
            std::sort(seen.begin(), seen.end());
            if (std::adjacent_find(seen.begin(), seen.end()) != seen.end()) {
                ++doubled;
                ADD_FAILURE() << l.name << " listed " << std::string(letters, static_cast<std::size_t>(n));
            }
        }
    }
    if (::waitpid(child, &status, 0) == child) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(doubled, 0);
}

}  // namespace
}  // namespace wqx::sim
