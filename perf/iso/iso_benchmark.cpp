// UpdateISO of a 700 MiB image into the CD-ROM unit of a bench device, beside `dd bs=64k`
// (the same user-space copy in 64 KiB pieces) and `cp` of the same file into a file on
// the same disk, alternated in one run with the page cache settled between runs.
#include <unistd.h>

#include <cstdio>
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
#include "paired.h"
#include "sim/controller/persistent_device.h"
#include "sim/host/sim_host.h"
#include "wqx/cdrom.h"
#include "wqx/codes.h"

namespace wqx::sim {
namespace {

constexpr std::uint64_t kImageBytes = 700ull << 20;
constexpr std::uint64_t kCapacitySectors = 1ull << 21;  // 1 GiB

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
    for (std::uint64_t done = 0; done < kImageBytes; done += block.size())
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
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

// The transfer alone, without the worker hand-over (UpdateISO's fixed 150 ms wait).
double Update(Rig& r) {
    return perf::timed([&] { return UpdateISOSync(r.image().c_str(), r.letter()) != 0; });
}

double Program(Rig& r, const std::vector<std::string>& argv) {
    const double t = perf::run_program(argv);
    std::filesystem::remove(r.copy());
    return t;
}

}  // namespace
}  // namespace wqx::sim

int main(int argc, char** argv) {
    const int rounds = wqx::perf::rounds_from(argc, argv, 3);
    wqx::sim::Rig& r = wqx::sim::rig();
    if (!r.ok()) return 1;
    const wqx::perf::Side ours{"UpdateISO (700 MiB)", [&] { return wqx::sim::Update(r); }};
    const wqx::perf::Side dd{
        "dd bs=64k", [&] {
            return wqx::sim::Program(r, {"dd", "if=" + r.image().string(), "of=" + r.copy().string(), "bs=64k"});
        }};
    const wqx::perf::Side cp{"cp", [&] { return wqx::sim::Program(r, {"cp", r.image().string(), r.copy().string()}); }};
    const auto by_dd = wqx::perf::compare("iso of 700 MiB vs dd", ours, dd, rounds);
    const auto by_cp = wqx::perf::compare("iso of 700 MiB vs cp", ours, cp, rounds);
    if (!by_dd.ok || !by_cp.ok) return 1;
    std::printf("    throughput against dd bs=64k: %.2fx; against cp: %.2fx\n", by_dd.peer / by_dd.ours,
                by_cp.peer / by_cp.ours);
    return 0;
}
