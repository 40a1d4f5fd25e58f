// Read-modify-write under the bench lock and under a device lock, from several
// processes and threads at once: no update may be lost, and nobody may hang.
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

// A worker process: kIncrements read-modify-writes on each of its threads.
// Arguments: the bench's folder, the number of threads.
const test::Role kBenchCounter("bench_counter", [](const test::Args& args) {
    const fs::path dir = test::arg_path(args.at(0));
    return in_threads(std::stoi(args.at(1)), [&] {
        BenchDir bench = BenchDir::open(dir);
        for (int i = 0; i < kIncrements; ++i)
            bench.update([](nlohmann::json& doc) {
                doc["counter"] = doc["counter"].get<std::uint64_t>() + 1;
                return true;
            });
    });
});

// The same on a blob under the device lock. Arguments: the device's folder, threads.
const test::Role kBlobCounter("blob_counter", [](const test::Args& args) {
    const fs::path device_dir = test::arg_path(args.at(0));
    return in_threads(std::stoi(args.at(1)), [&] {
        DeviceDir device(device_dir);
        for (int i = 0; i < kIncrements; ++i) {
            const FileLock lock = device.lock();
            const auto blob = device.read_blob("count.bin");
            device.write_blob("count.bin", test::le64_bytes((blob ? test::le64(*blob) : 0) + 1));
            device.generation().bump();
        }
    });
});

class LockTest : public ::testing::TestWithParam<Layout> {
protected:
    // Runs `role` in every process; true when all of it succeeded in time.
    bool run_everywhere(const test::Role& role, const fs::path& folder) {
        std::vector<test::Child> children;
        for (int p = 0; p < GetParam().processes; ++p) {
            children.push_back(test::spawn(role, {test::path_arg(folder), std::to_string(GetParam().threads)}));
            if (!children.back().started()) return false;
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
    ASSERT_TRUE(run_everywhere(kBenchCounter, dir)) << "a worker failed or hung";
    const BenchDir bench = BenchDir::open(dir);
    EXPECT_EQ(bench.read().at("counter").get<std::uint64_t>(), total());
    EXPECT_EQ(bench.generation(), total());
}

TEST_P(LockTest, DeviceLockSerialisesABlobReadModifyWrite) {
    const fs::path device_dir = dir / "devices" / "1";
    ASSERT_TRUE(run_everywhere(kBlobCounter, device_dir)) << "a worker failed or hung";
    DeviceDir device(device_dir);
    const auto blob = device.read_blob("count.bin");
    ASSERT_TRUE(blob.has_value());
    EXPECT_EQ(test::le64(*blob), total());
    EXPECT_EQ(device.generation().read(), total());
}

// Takes the device lock of the folder it is given and gives it back.
const test::Role kLockTaker("lock_taker", [](const test::Args& args) {
    DeviceDir device(test::arg_path(args.at(0)));
    const FileLock lock = device.lock();
    return 0;
});

// Takes the device lock of the folder it is given, says so, and holds it until killed.
const test::Role kLockHolder("lock_holder", [](const test::Args& args) {
    DeviceDir device(test::arg_path(args.at(0)));
    const FileLock lock = device.lock();
    test::signal_ready();
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    return 0;
});

// True when the child ends well within half a minute.
bool in_time(test::Child child) {
    std::vector<test::Child> children{child};
    return child.started() && test::wait_all(children, std::chrono::seconds(30));
}

bool lock_taken_in_a_process(const fs::path& device_dir) {
    return in_time(test::spawn(kLockTaker, {test::path_arg(device_dir)}));
}

// A process killed while it holds a device lock must not leave the device locked for
// everyone else, whether the lock is taken again by a process that had it mapped
// before the kill or by one that maps it afterwards.
TEST(DeviceLockTest, AHolderKilledReleasesTheLock) {
    test::TempDir tmp;
    const fs::path device_dir = tmp.path() / "devices" / "1";
    DeviceDir before(device_dir);
    { const FileLock first = before.lock(); }
    test::Child holder = test::spawn(kLockHolder, {test::path_arg(device_dir)});
    ASSERT_TRUE(holder.started());
    ASSERT_TRUE(test::wait_ready(holder, std::chrono::seconds(60))) << "the holder never took the lock";
    ASSERT_TRUE(test::kill_and_reap(holder));

    EXPECT_TRUE(lock_taken_in_a_process(device_dir)) << "a new process waits for the dead holder";
#ifndef _WIN32
    // A forked child shares the lock page `before` mapped; Windows has no such page.
    EXPECT_TRUE(in_time(test::spawn_forked([&] {
        const FileLock lock = before.lock();
        return 0;
    }))) << "a process that had the lock mapped waits";
#endif
}

// On POSIX the lock lives in the lock file's memory, so a copy of a device folder made
// while a command ran (a backup, `cp -r` of a bench) carries a held lock; so would a
// folder that reached the disk held before the machine went down. Nobody holds those:
// the copy's first locker must not wait.
TEST(DeviceLockTest, ACopyOfAHeldLockIsFree) {
    test::TempDir tmp;
    const fs::path original = tmp.path() / "devices" / "1";
    const fs::path copy = tmp.path() / "copy" / "1";
    DeviceDir device(original);
    const FileLock held = device.lock();
    fs::create_directories(copy);
    fs::copy_file(original / "device.lock", copy / "device.lock");

    EXPECT_TRUE(lock_taken_in_a_process(copy)) << "the copy's lock is still held";
}

INSTANTIATE_TEST_SUITE_P(Layouts, LockTest, ::testing::Values(Layout{2, 1}, Layout{1, 2}, Layout{3, 2}), layout_name);

}  // namespace
}  // namespace wqx::sim
