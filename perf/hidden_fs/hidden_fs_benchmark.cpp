// `fs put` and `fs get` of a 16 MiB file into the hidden file system of a bench device,
// beside `cp` of the same file on the same disk, in the same run. Neither side syncs;
// before every timed run the source file is flushed and dropped from the page cache.
// Prints each side's time and the ratios at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "access/access_state.h"
#include "host/host.h"
#include "paired.h"
#include "sim/controller/persistent_device.h"
#include "sim/host/sim_host.h"
#include "wqx/reserved.h"

extern char** environ;

namespace wqx::sim {
namespace {

constexpr std::uint64_t kFileBytes = 16ull << 20;
constexpr std::uint32_t kReservedSectors = 64 * 2048;      // 64 MiB
constexpr std::uint64_t kCapacitySectors = 128ull * 2048;  // 128 MiB

bool Run(PersistentDevice& c, std::vector<std::uint8_t> cdb, Direction direction, std::vector<std::uint8_t>& data) {
    cdb.resize(16);
    return c.execute(Command{cdb, 0, direction, data}, TransportInfo{}).good;
}

void PutBe(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * (bytes - 1 - i)));
}

// A 4190 in the flat layout with a reserved area: the size in its WPRO block (the CID's
// second sector), the low 16 bits in the CID, the reserved flag in the LUN configuration.
bool GiveReservedArea(Bench& bench, std::uint32_t id) {
    PersistentDevice& c = bench.controller(id);
    std::vector<std::uint8_t> cid(2048), none;
    if (!Run(c, {0xF0, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4}, Direction::In, cid)) return false;
    const std::uint8_t lun_config[7] = {0x00, 0x35 | 0x40, 0x50, 0x30, 0x30, 0x30, 0x30};
    std::copy(std::begin(lun_config), std::end(lun_config), cid.begin() + 377);
    PutBe(cid, 398, kReservedSectors & 0xFFFF, 2);
    PutBe(cid, 512 + 480, kReservedSectors, 4);
    if (!Run(c, {0xF1, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4}, Direction::Out, cid)) return false;
    if (!Run(c, {0xF0, 0x2C}, Direction::None, none)) return false;
    bench.replug(id);
    return true;
}

void WriteSource(const std::filesystem::path& file) {
    std::vector<char> bytes(kFileBytes);
    std::mt19937 random(11);
    for (auto& b : bytes) b = static_cast<char>(random());
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Writes the file out and drops it from the page cache, so every run reads it from disk.
void Settle(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0) return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

class Rig {
public:
    Rig() : dir_(std::filesystem::temp_directory_path() / ("wqx-perf-hidden-fs-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(dir_);
        WriteSource(source());
        host_ = std::make_unique<SimHost>(Bench::init(dir_ / "bench"), ClockMode::Real);
        host::install(host_.get());
        access::reset();
        AddOptions options;
        options.capacity_sectors = kCapacitySectors;
        const BenchDevice d = host_->bench().add(options);
        ok_ = GiveReservedArea(host_->bench(), d.id);
        letter_ = host_->bench().device(d.id)->letters.at(0).letter;
        ok_ = ok_ && FSFormatDisk(0, letter_) == 1;
    }
    ~Rig() {
        host::install(nullptr);
        host_.reset();
        std::filesystem::remove_all(dir_);
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    bool ok() const { return ok_; }
    char letter() const { return letter_; }
    std::filesystem::path source() const { return dir_ / "source.bin"; }
    std::filesystem::path target() const { return dir_ / "target.bin"; }

private:
    std::filesystem::path dir_;
    std::unique_ptr<SimHost> host_;
    bool ok_ = false;
    char letter_ = 0;
};

Rig& rig() {
    static Rig r;
    return r;
}

// cp started directly, without a shell.
bool Copy(const std::filesystem::path& from, const std::filesystem::path& to) {
    return perf::run_program({"cp", from.string(), to.string()}) >= 0;
}

void Prepare(benchmark::State& state, const std::filesystem::path& settle) {
    state.PauseTiming();
    std::filesystem::remove(rig().target());
    Settle(settle);
    state.ResumeTiming();
}

void BM_FsPut(benchmark::State& state) {
    Rig& r = rig();
    if (!r.ok()) state.SkipWithError("cannot give the device a hidden file system");
    for (auto _ : state) {
        Prepare(state, r.source());
        if (FSWriteDataToHiddenSync(r.source().c_str(), "file", r.letter()) == 0) state.SkipWithError("fs put failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}

void BM_FsGet(benchmark::State& state) {
    Rig& r = rig();
    if (!r.ok() || FSWriteDataToHiddenSync(r.source().c_str(), "file", r.letter()) == 0)
        state.SkipWithError("cannot store the file");
    for (auto _ : state) {
        Prepare(state, r.source());
        if (FSReadDataFromHiddenSync(r.target().c_str(), "file", r.letter()) == 0) state.SkipWithError("fs get failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}

void BM_Copy(benchmark::State& state) {
    Rig& r = rig();
    for (auto _ : state) {
        Prepare(state, r.source());
        if (!Copy(r.source(), r.target())) state.SkipWithError("cp failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}

BENCHMARK(BM_FsPut)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_FsGet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Copy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The console report, and each run's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const double cp = times_["BM_Copy/iterations:5/real_time"];
        if (cp <= 0) return;
        for (const char* name : {"BM_FsPut", "BM_FsGet"}) {
            const double t = times_[std::string(name) + "/iterations:5/real_time"];
            std::printf("%s / cp: %.2f\n", name, t / cp);
        }
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace
}  // namespace wqx::sim

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    wqx::sim::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
