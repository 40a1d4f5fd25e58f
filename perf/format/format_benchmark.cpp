// Formatting a 32 GiB run through the FAT32 writer into a sparse file, side by side
// with mkfs.fat -F 32 on a sparse file of the same size. Both end with the data on
// disk (mkfs.fat syncs before it exits; the writer's run is synced the same way).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "image_file.h"
#include "partition/fat_writer.h"

namespace wqx::partition {
namespace {

using testing::ImageFile;
using testing::TempDir;

constexpr std::uint64_t kRunBytes = 32ULL << 30;
constexpr auto kRunSectors = static_cast<std::uint32_t>(kRunBytes / kSectorSize);
constexpr std::uint32_t kT = 32;

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_WriterFat32(benchmark::State& state) {
    const TempDir dir("wqx-perf-format");
    const auto path = dir.path() / "run.img";
    for (auto _ : state) {
        ImageFile image(path, kRunSectors);
        const Clock::time_point start = Clock::now();
        const int result = FormatRun(image, 0, kRunSectors, kT, "");
        image.sync();
        state.SetIterationTime(SecondsSince(start));
        if (result != 1) state.SkipWithError("the writer failed");
    }
}

void BM_MkfsFat32(benchmark::State& state) {
    const TempDir dir("wqx-perf-mkfs");
    const auto path = dir.path() / "run.img";
    const std::string command = "mkfs.fat -F 32 '" + path.string() + "' > /dev/null 2>&1";
    for (auto _ : state) {
        std::filesystem::remove(path);
        { ImageFile sparse(path, kRunSectors); }
        const Clock::time_point start = Clock::now();
        const int status = std::system(command.c_str());
        state.SetIterationTime(SecondsSince(start));
        if (status != 0) state.SkipWithError("mkfs.fat failed");
    }
}

BENCHMARK(BM_WriterFat32)->Name("format_32GiB/writer")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MkfsFat32)->Name("format_32GiB/mkfs.fat")->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wqx::partition

BENCHMARK_MAIN();
