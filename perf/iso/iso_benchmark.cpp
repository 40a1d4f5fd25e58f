// UpdateISO of a 700 MiB image into the CD-ROM unit of a bench device, beside `cp` of
// the same file on the same disk, in the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "access/access_state.h"
#include "cdrom/iso_workers.h"
#include "host/host.h"
#include "sim/controller/persistent_device.h"
#include "sim/host/sim_host.h"
#include "wqx/cdrom.h"
#include "wqx/codes.h"

namespace wqx::sim {
namespace {

constexpr std::uint64_t kImageBytes = 700ull << 20;
constexpr std::uint64_t kCapacitySectors = 1ull << 21;  // 1 GiB
constexpr WQX_HWND kWindow = 1;

bool Run(PersistentDevice& c, std::vector<std::uint8_t> cdb, Direction direction, std::vector<std::uint8_t>& data) {
    cdb.resize(16);
    return c.execute(Command{cdb, 0, direction, data}, TransportInfo{}).good;
}

// The CD-ROM-only layout (mode 5) of a 4190: one LUN whose descriptor marks a CD-ROM unit.
bool MakeCdromOnly(Bench& bench, std::uint32_t id) {
    PersistentDevice& c = bench.controller(id);
    std::vector<std::uint8_t> cid(2048), none;
    if (!Run(c, {0xF0, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4}, Direction::In, cid)) return false;
    const std::uint8_t lun_config[7] = {0x00, 0x34, 0x34, 0x00, 0x00, 0x30, 0x30};
    std::copy(std::begin(lun_config), std::end(lun_config), cid.begin() + 377);
    if (!Run(c, {0xF1, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4}, Direction::Out, cid)) return false;
    if (!Run(c, {0xF0, 0x2C}, Direction::None, none)) return false;
    bench.replug(id);
    return true;
}

// The image: a random mebibyte over and over, so that nothing compresses or skips it.
void WriteImage(const std::filesystem::path& file) {
    std::vector<char> block(1 << 20);
    std::mt19937 random(7);
    for (auto& b : block) b = static_cast<char>(random());
    std::ofstream out(file, std::ios::binary);
    for (std::uint64_t done = 0; done < kImageBytes; done += block.size()) out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

class Rig {
public:
    Rig() : dir_(std::filesystem::temp_directory_path() / ("wqx-perf-iso-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(dir_);
        WriteImage(image());
        host_ = std::make_unique<SimHost>(Bench::init(dir_ / "bench"), ClockMode::Real);
        host::install(host_.get());
        access::reset();
        AddOptions options;
        options.capacity_sectors = kCapacitySectors;
        const BenchDevice d = host_->bench().add(options);
        ok_ = MakeCdromOnly(host_->bench(), d.id);
        letter_ = host_->bench().device(d.id)->letters.at(0).letter;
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
    std::filesystem::path image() const { return dir_ / "image.iso"; }
    std::filesystem::path copy() const { return dir_ / "copy.iso"; }
    host::HeadlessMessages& messages() { return host_->headless_messages(); }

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

void BM_UpdateISO(benchmark::State& state) {
    Rig& r = rig();
    if (!r.ok()) state.SkipWithError("cannot lay out the CD-ROM unit");
    for (auto _ : state) {
        r.messages().clear_history();
        UpdateISO(r.image().c_str(), 0, r.letter(), kWindow);
        cdrom::WaitForIsoWorkers();
        const auto posted = r.messages().history();
        if (posted.size() < 3 || posted[posted.size() - 3].message != WM_ISO_UPDATE_SUCCESS) {
            state.SkipWithError("the update failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kImageBytes));
}

// The same transfer without the worker hand-over (UpdateISO's fixed 150 ms wait).
void BM_UpdateISOSync(benchmark::State& state) {
    Rig& r = rig();
    if (!r.ok()) state.SkipWithError("cannot lay out the CD-ROM unit");
    for (auto _ : state) {
        if (UpdateISOSync(r.image().c_str(), r.letter()) == 0) {
            state.SkipWithError("the update failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kImageBytes));
}

void BM_Copy(benchmark::State& state) {
    Rig& r = rig();
    const std::string command = "cp '" + r.image().string() + "' '" + r.copy().string() + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("cp failed");
            break;
        }
        state.PauseTiming();
        std::filesystem::remove(r.copy());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kImageBytes));
}

BENCHMARK(BM_UpdateISO)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_UpdateISOSync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Copy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace wqx::sim

BENCHMARK_MAIN();
