// `wqxtool iso` of an image into the CD-ROM unit of a bench device, as the program a
// script starts, beside `dd bs=64k conv=notrunc` of the same image into a file of its
// size on the same disk: both write into space already allocated (each side runs once
// before the timed runs), neither syncs, the image is in the page cache for both.
// 100 MiB and 700 MiB; 4 GiB with --large.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_devices.h"
#include "paired.h"
#include "sim/machine/bench.h"

namespace wqx::sim {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMiB = 1ull << 20;

class Rig {
public:
    explicit Rig(std::uint64_t image_bytes)
        : dir_(fs::temp_directory_path() / ("wqx-perf-iso-" + std::to_string(::getpid()))) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        perf::WriteRandomFile(image(), image_bytes);
        Bench bench = Bench::init(bench_dir());
        AddOptions options;
        options.capacity_sectors = (image_bytes + 64 * kMiB) / 512;
        const BenchDevice d = bench.add(options);
        ok_ = perf::MakeCdromOnly(bench, d.id);
        letter_ = std::string(1, bench.device(d.id)->letters.at(0).letter);
    }
    ~Rig() { fs::remove_all(dir_); }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    bool ok() const { return ok_; }
    // The tool holds the worker's block itself, so neither clock has a hand-over pause;
    // the virtual clock's line shows what the library's waits would add. The image is
    // random bytes, so --force.
    double ours(const char* clock = "real") const {
        return perf::run_program(
            {WQX_TOOL, "--bench", bench_dir().string(), "--clock", clock, "iso", "--force", letter_, image().string()});
    }
    double dd() const {
        return perf::run_program({"dd", "if=" + image().string(), "of=" + copy().string(), "bs=64k", "conv=notrunc"});
    }

    // What the device's image holds on disk: after a run, the image written into the unit.
    std::uint64_t held_mib() const {
        struct stat st {};
        return ::stat((bench_dir() / "devices" / "1" / "media.img").c_str(), &st) == 0
                   ? static_cast<std::uint64_t>(st.st_blocks) * 512 / kMiB
                   : 0;
    }

private:
    fs::path bench_dir() const { return dir_ / "bench"; }
    fs::path image() const { return dir_ / "image.iso"; }
    fs::path copy() const { return dir_ / "copy.iso"; }

    fs::path dir_;
    bool ok_ = false;
    std::string letter_;
};

// Throughput goals are held as time ratios: at least 1.0x dd's throughput is at most
// 1.0x its time.
bool Measure(std::uint64_t mib, int rounds) {
    Rig rig(mib * kMiB);
    if (!rig.ok() || rig.ours() < 0 || rig.dd() < 0) return false;  // both files allocated
    const std::string size = std::to_string(mib) + " MiB";
    std::printf("the device's image holds %llu MiB after the first update of %s\n",
                static_cast<unsigned long long>(rig.held_mib()), size.c_str());
    const perf::Goal goal{mib <= 100 ? "iso " + size + ": at most 1.2x dd's time"
                                     : "iso " + size + ": at least 1.0x dd's throughput (time ratio)",
                          mib <= 100 ? 1.2 : 1.0};
    const perf::Side ours{"wqxtool iso (" + size + ")", [&] { return rig.ours(); }};
    const perf::Side peer{"dd bs=64k conv=notrunc", [&] { return rig.dd(); }};
    const perf::Side virtual_clock{"wqxtool --clock virtual iso", [&] { return rig.ours("virtual"); }};
    return perf::compare("iso of " + size + " vs dd", ours, peer, rounds, goal).ok &&
           perf::compare("iso of " + size + " vs dd, no pauses", virtual_clock, peer, rounds).ok;
}

}  // namespace
}  // namespace wqx::sim

int main(int argc, char** argv) {
    const int rounds = wqx::perf::rounds_from(argc, argv, 9);
    bool large = false;
    for (int i = 1; i < argc; ++i) large = large || std::strcmp(argv[i], "--large") == 0;
    bool ok = wqx::sim::Measure(100, rounds) && wqx::sim::Measure(700, rounds);
    if (large) ok = ok && wqx::sim::Measure(4096, rounds);
    return ok ? 0 : 1;
}
