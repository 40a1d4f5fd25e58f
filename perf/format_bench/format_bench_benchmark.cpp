// Formatting a 32 GiB run with MyFormat through the bench (record, pass-through requests,
// emulated controller, sparse device image), side by side with mkfs.fat -F 32 on a
// 32 GiB sparse file in the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "access/access_state.h"
#include "access/disk_frame.h"
#include "host/host.h"
#include "sim/host/bench.h"
#include "sim/host/sim_host.h"
#include "wqx/partition.h"

namespace wqx {
namespace {

constexpr std::uint64_t kRunBytes = 32ULL << 30;
constexpr auto kRunSectors = static_cast<std::uint32_t>(kRunBytes / 512);

using Clock = std::chrono::steady_clock;

std::filesystem::path TempPath(const std::string& stem) {
    return std::filesystem::temp_directory_path() / (stem + "-" + std::to_string(::getpid()));
}

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void BM_MyFormatOnBench(benchmark::State& state) {
    const auto dir = TempPath("wqx-perf-format-bench");
    std::filesystem::remove_all(dir);
    {
        sim::SimHost host(sim::Bench::init(dir), sim::ClockMode::Virtual);
        host::install(&host);
        access::reset();
        sim::AddOptions o;
        o.capacity_sectors = kRunSectors;
        const char letter = host.bench().add(o).letters.front().letter;
        for (auto _ : state) {
            DiskFrame frame(letter, 1);
            const Clock::time_point start = Clock::now();
            const int result = MyFormat(&frame.record(), 0, kRunSectors, 32, "");
            state.SetIterationTime(SecondsSince(start));
            if (result != 1) state.SkipWithError("MyFormat failed");
        }
        host::install(nullptr);
    }
    std::filesystem::remove_all(dir);
}

void BM_MkfsFat32(benchmark::State& state) {
    const auto path = TempPath("wqx-perf-mkfs-bench");
    const std::string command = "mkfs.fat -F 32 '" + path.string() + "' > /dev/null 2>&1";
    for (auto _ : state) {
        std::filesystem::remove(path);
        { std::ofstream(path, std::ios::binary); }
        std::filesystem::resize_file(path, kRunBytes);
        const Clock::time_point start = Clock::now();
        const int status = std::system(command.c_str());
        state.SetIterationTime(SecondsSince(start));
        if (status != 0) state.SkipWithError("mkfs.fat failed");
    }
    std::filesystem::remove(path);
}

BENCHMARK(BM_MyFormatOnBench)->Name("format_32GiB/MyFormat_bench")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MkfsFat32)->Name("format_32GiB/mkfs.fat")->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wqx

BENCHMARK_MAIN();
