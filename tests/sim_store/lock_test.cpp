// Read-modify-write under the bench lock and under a device lock, from several
// processes and threads at once: no update may be lost, and nobody may hang.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "le64.h"
#include "sim/store/store.h"
#include "temp_dir.h"

namespace wqx::sim {
namespace {

constexpr int kIncrements = 40;
// Generous: only a deadlock comes near it.
constexpr std::chrono::seconds kTimeout{180};

struct Layout {
    int processes;
    int threads;
};

void PrintTo(const Layout& layout, std::ostream* out) {
    *out << layout.processes << " processes x " << layout.threads << " threads";
}

std::string layout_name(const ::testing::TestParamInfo<Layout>& info) {
    return std::to_string(info.param.processes) + "Processes" + std::to_string(info.param.threads) + "Threads";
}

int in_threads(int threads, const std::function<void()>& work) {
    std::atomic<bool> failed{false};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            try {
                work();
            } catch (...) {
                failed = true;
            }
        });
    for (auto& thread : pool) thread.join();
    return failed ? 1 : 0;
}

class LockTest : public ::testing::TestWithParam<Layout> {
protected:
    // Runs `work` on every thread of every process; true when all of it succeeded in time.
    bool run_everywhere(const std::function<void()>& work) {
        std::vector<pid_t> children;
        for (int p = 0; p < GetParam().processes; ++p) {
            const pid_t pid = test::spawn([&] { return in_threads(GetParam().threads, work); });
            if (pid <= 0) return false;
            children.push_back(pid);
        }
        return test::wait_all(children, kTimeout);
    }

    std::uint64_t total() const {
        return static_cast<std::uint64_t>(GetParam().processes) * static_cast<std::uint64_t>(GetParam().threads) *
               kIncrements;
    }

    test::TempDir tmp;
    fs::path dir = tmp.path() / "bench";
};

TEST_P(LockTest, BenchUpdatesLoseNothing) {
    BenchDir::create(dir, {{"counter", 0}});
    ASSERT_TRUE(run_everywhere([&] {
        BenchDir bench = BenchDir::open(dir);
        for (int i = 0; i < kIncrements; ++i)
            bench.update([](nlohmann::json& doc) {
                doc["counter"] = doc["counter"].get<std::uint64_t>() + 1;
                return true;
            });
    })) << "a worker failed or hung";
    const BenchDir bench = BenchDir::open(dir);
    EXPECT_EQ(bench.read().at("counter").get<std::uint64_t>(), total());
    EXPECT_EQ(bench.generation(), total());
}

TEST_P(LockTest, DeviceLockSerialisesABlobReadModifyWrite) {
    const fs::path device_dir = dir / "devices" / "1";
    ASSERT_TRUE(run_everywhere([&] {
        DeviceDir device(device_dir);
        for (int i = 0; i < kIncrements; ++i) {
            const FileLock lock = device.lock();
            const auto blob = device.read_blob("count.bin");
            device.write_blob("count.bin", test::le64_bytes((blob ? test::le64(*blob) : 0) + 1));
            device.generation().bump();
        }
    })) << "a worker failed or hung";
    DeviceDir device(device_dir);
    const auto blob = device.read_blob("count.bin");
    ASSERT_TRUE(blob.has_value());
    EXPECT_EQ(test::le64(*blob), total());
    EXPECT_EQ(device.generation().read(), total());
}

// True when `work` ends in a child process within half a minute.
bool in_a_process_in_time(const std::function<void()>& work) {
    const pid_t child = test::spawn([&] {
        work();
        return 0;
    });
    return child > 0 && test::wait_all({child}, std::chrono::seconds(30));
}

// A process killed while it holds a device lock must not leave the device locked for
// everyone else, whether the lock is taken again by a process that had it mapped
// before the kill or by one that maps it afterwards.
TEST(DeviceLockTest, AHolderKilledReleasesTheLock) {
    test::TempDir tmp;
    const fs::path device_dir = tmp.path() / "devices" / "1";
    DeviceDir before(device_dir);
    { const FileLock first = before.lock(); }
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t holder = test::spawn([&] {
        DeviceDir device(device_dir);
        const FileLock lock = device.lock();
        if (::write(fds[1], "h", 1) != 1) return 3;
        for (;;) ::pause();
    });
    ASSERT_GT(holder, 0);
    char byte = 0;
    ASSERT_EQ(::read(fds[0], &byte, 1), 1) << "the holder never took the lock";
    ::close(fds[0]);
    ::close(fds[1]);
    ASSERT_TRUE(test::kill_and_reap(holder));

    EXPECT_TRUE(in_a_process_in_time([&] {
        DeviceDir device(device_dir);
        const FileLock lock = device.lock();
    })) << "a new process waits for the dead holder";
    EXPECT_TRUE(in_a_process_in_time([&] { const FileLock lock = before.lock(); }))
        << "a process that had the lock mapped waits";
}

// The lock lives in the lock file's memory, so a copy of a device folder made while a
// command ran (a backup, `cp -r` of a bench) carries a held lock; so would a folder that
// reached the disk held before the machine went down. Nobody holds those: the copy's
// first locker must not wait.
TEST(DeviceLockTest, ACopyOfAHeldLockIsFree) {
    test::TempDir tmp;
    const fs::path original = tmp.path() / "devices" / "1";
    const fs::path copy = tmp.path() / "copy" / "1";
    DeviceDir device(original);
    const FileLock held = device.lock();
    fs::create_directories(copy);
    fs::copy_file(original / "device.lock", copy / "device.lock");

    EXPECT_TRUE(in_a_process_in_time([&] {
        DeviceDir copied(copy);
        const FileLock lock = copied.lock();
    })) << "the copy's lock is still held";
}

INSTANTIATE_TEST_SUITE_P(Layouts, LockTest, ::testing::Values(Layout{2, 1}, Layout{1, 2}, Layout{3, 2}), layout_name);

}  // namespace
}  // namespace wqx::sim
