// The direct FAT32 formatter on a 32 GiB run through the bench (record, direct
// pass-through requests, emulated controller, sparse device image), side by side with
// mkfs.fat -F 32 on a 32 GiB sparse file in the same run. Like with like: 64 sectors
// per cluster on both sides, both end synced to the disk (mkfs.fat syncs its file, the
// bench side calls sync() inside its timed region), the page cache is flushed before
// every iteration, and mkfs.fat is started without a shell.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "access/access_state.h"
#include "access/disk_frame.h"
#include "host/host.h"
#include "sim/machine/bench.h"
#include "sim/machine/sim_machine.h"
#include "wqx/identity.h"

extern char** environ;

namespace wqx {
namespace {

constexpr std::uint64_t kRunBytes = 32ULL << 30;
constexpr auto kRunSectors = static_cast<std::uint32_t>(kRunBytes / 512);
constexpr const char* kSectorsPerCluster = "64";  // what the direct formatter picks for 32 GiB

using Clock = std::chrono::steady_clock;

std::filesystem::path TempPath(const std::string& stem) {
    return std::filesystem::temp_directory_path() / (stem + "-" + std::to_string(::getpid()));
}

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Mean seconds per iteration of each side, for the ratio printed at the end.
double g_direct_seconds = 0, g_mkfs_seconds = 0;

void BM_FormatFat32DirectOnBench(benchmark::State& state) {
    const auto dir = TempPath("wqx-perf-format-direct");
    std::filesystem::remove_all(dir);
    double total = 0;
    {
        sim::SimMachine host(sim::Bench::init(dir), sim::ClockMode::Virtual);
        host::install(&host);
        access::reset();
        sim::AddOptions o;
        o.capacity_sectors = kRunSectors;
        const char letter = host.bench().add(o).letters.front().letter;
        for (auto _ : state) {
            access::DiskFrame frame(letter, 1);
            ::sync();
            const Clock::time_point start = Clock::now();
            const int result = FormatFat32Direct(&frame.record(), 0, kRunSectors, 0, "");
            ::sync();
            const double seconds = SecondsSince(start);
            state.SetIterationTime(seconds);
            total += seconds;
            if (result == 0) state.SkipWithError("FormatFat32Direct failed");
        }
        host::install(nullptr);
    }
    std::filesystem::remove_all(dir);
    g_direct_seconds = total / static_cast<double>(state.iterations());
}

// Runs mkfs.fat on `path` and waits for it; its exit status, -1 when it did not run.
int RunMkfs(const std::string& path) {
    std::vector<std::string> args{"mkfs.fat", "-F", "32", "-s", kSectorsPerCluster, path};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

void BM_MkfsFat32(benchmark::State& state) {
    const auto path = TempPath("wqx-perf-mkfs-direct");
    double total = 0;
    for (auto _ : state) {
        std::filesystem::remove(path);
        { std::ofstream(path, std::ios::binary); }
        std::filesystem::resize_file(path, kRunBytes);
        ::sync();
        const Clock::time_point start = Clock::now();
        const int status = RunMkfs(path.string());
        const double seconds = SecondsSince(start);
        state.SetIterationTime(seconds);
        total += seconds;
        if (status != 0) state.SkipWithError("mkfs.fat failed");
    }
    std::filesystem::remove(path);
    g_mkfs_seconds = total / static_cast<double>(state.iterations());
}

BENCHMARK(BM_FormatFat32DirectOnBench)
    ->Name("format_32GiB/FormatFat32Direct_bench")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MkfsFat32)->Name("format_32GiB/mkfs.fat_s64")->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wqx

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (wqx::g_direct_seconds > 0 && wqx::g_mkfs_seconds > 0)
        std::printf("ratio FormatFat32Direct / mkfs.fat: %.2f\n", wqx::g_direct_seconds / wqx::g_mkfs_seconds);
    return 0;
}
