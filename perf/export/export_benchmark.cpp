// `wqxtool bench export` of a 32 GiB device that holds 8 MiB, as a program, beside
// `cp --sparse=always` of the device's own image file: both cost what the image holds,
// not its size; both write a fresh file.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "paired.h"
#include "sim/machine/sim_machine.h"

namespace {

namespace fs = std::filesystem;
using namespace wqx;

constexpr std::uint64_t kCapacitySectors = 64ull << 21;  // 32 GiB
constexpr std::uint32_t kHeldBytes = 8u << 20;

class Rig {
public:
    Rig() : dir_(fs::temp_directory_path() / ("wqx-perf-export-" + std::to_string(::getpid()))) {
        fs::create_directories(dir_);
        host_ = std::make_unique<sim::SimMachine>(sim::Bench::init(dir_ / "bench"), sim::ClockMode::Virtual);
        sim::AddOptions o;
        o.capacity_sectors = kCapacitySectors;
        host_->bench().add(o);
        // 8 MiB in pieces spread over the unit, as a file system leaves them.
        std::vector<std::uint8_t> piece(1u << 20, 0x5A);
        for (std::uint32_t i = 0; i < kHeldBytes / piece.size(); ++i) write(i * (kCapacitySectors / 8), piece);
    }
    ~Rig() {
        host_.reset();
        fs::remove_all(dir_);
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    double ours() {
        fs::remove(out());
        return perf::run_program(
            {WQX_TOOL, "--bench", (dir_ / "bench").string(), "bench", "export", "D", out().string()});
    }
    double peer() {
        fs::remove(out());
        return perf::run_program(
            {"cp", "--sparse=always", (dir_ / "bench" / "devices" / "1" / "media.img").string(), out().string()});
    }

private:
    fs::path out() const { return dir_ / "out.img"; }

    // Writes whole 512-byte sectors; a remainder would not be counted in the command.
    void write(std::uint64_t lba, std::vector<std::uint8_t>& data) {
        const host::Handle h = host_->volumes().open('D');
        host::PassThrough r;
        const auto sectors = static_cast<std::uint32_t>(data.size() / 512);
        r.cdb[0] = 0x2A;
        // High byte first: the second piece starts at LBA 0x01000000, which gives the bytes 01 00
        // 00 00.
        for (int i = 0; i < 4; ++i) r.cdb[2 + i] = static_cast<std::uint8_t>(lba >> (24 - 8 * i));
        // The count has 16 bits, so one call can carry at most 65535 sectors; a piece is 2048 =
        // 0x0800, stored as 08 00.
        r.cdb[7] = static_cast<std::uint8_t>(sectors >> 8);
        r.cdb[8] = static_cast<std::uint8_t>(sectors);
        r.direction = host::DataDirection::Out;
        r.buffer = data.data();
        r.length = static_cast<std::uint32_t>(data.size());
        r.timeout_seconds = 300;
        host_->volumes().send(h, r);
        host_->volumes().close(h);
    }

    fs::path dir_;
    std::unique_ptr<sim::SimMachine> host_;
};

}  // namespace

int main(int argc, char** argv) {
    Rig rig;
    const perf::Side ours{"wqxtool bench export", [&] { return rig.ours(); }};
    const perf::Side peer{"cp --sparse=always", [&] { return rig.peer(); }};
    return perf::compare("export of 32 GiB holding 8 MiB", ours, peer, perf::rounds_from(argc, argv, 5)).ok ? 0 : 1;
}
