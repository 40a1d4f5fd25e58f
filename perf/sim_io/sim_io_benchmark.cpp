// 64 KiB READ(10) and WRITE(10) through the simulated host's volumes into a controller
// on a bench in a temporary folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sim/host/sim_host.h"

namespace wqx::sim {
namespace {

constexpr std::uint32_t kSectorsPerCommand = 128;   // 64 KiB
constexpr std::uint32_t kSpanSectors = 256 * 2048;  // the commands cycle over 256 MiB

class Rig {
public:
    Rig() : dir_(std::filesystem::temp_directory_path() / ("wqx-perf-" + std::to_string(::getpid()))) {
        host_ = std::make_unique<SimHost>(Bench::init(dir_), ClockMode::Virtual);
        host_->bench().add({});
        volume_ = host_->volumes().open('D');
    }
    ~Rig() {
        host_->volumes().close(volume_);
        host_.reset();
        std::filesystem::remove_all(dir_);
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    bool transfer(std::uint8_t op, std::uint32_t lba, std::vector<std::uint8_t>& data) {
        host::PassThrough r;
        r.cdb[0] = op;
        r.cdb[2] = static_cast<std::uint8_t>(lba >> 24);
        r.cdb[3] = static_cast<std::uint8_t>(lba >> 16);
        r.cdb[4] = static_cast<std::uint8_t>(lba >> 8);
        r.cdb[5] = static_cast<std::uint8_t>(lba);
        r.cdb[7] = static_cast<std::uint8_t>(kSectorsPerCommand >> 8);
        r.cdb[8] = static_cast<std::uint8_t>(kSectorsPerCommand);
        r.direction = op == 0x28 ? host::DataDirection::In : host::DataDirection::Out;
        r.buffer = data.data();
        r.length = static_cast<std::uint32_t>(data.size());
        r.timeout_seconds = op == 0x28 ? 5 : 300;
        return host_->volumes().send(volume_, r);
    }

private:
    std::filesystem::path dir_;
    std::unique_ptr<SimHost> host_;
    host::Handle volume_ = host::kInvalidHandle;
};

void run(benchmark::State& state, std::uint8_t op) {
    Rig rig;
    std::vector<std::uint8_t> data(kSectorsPerCommand * 512, 0x5A);
    // The reads find written sectors, not holes.
    for (std::uint32_t lba = 0; lba < kSpanSectors && op == 0x28; lba += kSectorsPerCommand)
        if (!rig.transfer(0x2A, lba, data)) state.SkipWithError("cannot fill the unit");
    std::uint32_t lba = 0;
    for (auto _ : state) {
        if (!rig.transfer(op, lba, data)) {
            state.SkipWithError("command failed");
            break;
        }
        benchmark::DoNotOptimize(data.data());
        lba = (lba + kSectorsPerCommand) % kSpanSectors;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(data.size()));
}

void BM_Read10(benchmark::State& state) { run(state, 0x28); }
void BM_Write10(benchmark::State& state) { run(state, 0x2A); }

BENCHMARK(BM_Read10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Write10)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace wqx::sim

BENCHMARK_MAIN();
