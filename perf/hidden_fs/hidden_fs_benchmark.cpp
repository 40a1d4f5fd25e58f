// `wqxtool fs put` and `fs get` of a file into and out of the hidden file system of a
// bench device, as the programs a script starts, beside `cp` of the same file on the
// same disk: 1, 16 and 64 MiB. Neither side syncs; before every timed run the source
// is flushed and dropped from the page cache and the target removed, so every get and
// every cp writes a fresh file. A put replaces the device's file in the image, whose
// space an earlier put already allocated (each side runs once before the timed runs).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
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
constexpr std::uint32_t kReservedSectors = 192 * 2048;     // 192 MiB
constexpr std::uint64_t kCapacitySectors = 256ull * 2048;  // 256 MiB

// Writes the file out and drops it from the page cache, so every run reads it from disk.
void DropFromCache(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0) return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

class Rig {
public:
    explicit Rig(std::uint64_t bytes)
        : dir_(fs::temp_directory_path() / ("wqx-perf-hidden-fs-" + std::to_string(::getpid()))) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        perf::WriteRandomFile(source(), bytes);
        Bench bench = Bench::init(bench_dir());
        AddOptions options;
        options.capacity_sectors = kCapacitySectors;
        const BenchDevice d = bench.add(options);
        ok_ = perf::GiveReservedArea(bench, d.id, kReservedSectors);
        letter_ = std::string(1, bench.device(d.id)->letters.at(0).letter);
        ok_ = ok_ && tool({"fs", "format", letter_}) >= 0;
    }
    ~Rig() { fs::remove_all(dir_); }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    bool ok() const { return ok_; }
    double put() {
        return prepared(source(), [&] { return tool({"fs", "put", letter_, source().string(), "--name", "file"}); });
    }
    double get() {
        return prepared(stored(), [&] { return tool({"fs", "get", letter_, "file", target().string()}); });
    }
    double cp() {
        return prepared(source(), [&] { return perf::run_program({"cp", source().string(), target().string()}); });
    }
    // What a get reads from: the device's image, dropped from the cache as cp's source is.
    fs::path stored() const { return bench_dir() / "devices" / "1" / "media.img"; }

private:
    double tool(std::vector<std::string> args) const {
        args.insert(args.begin(), {WQX_TOOL, "--bench", bench_dir().string()});
        return perf::run_program(args);
    }
    template <typename Work>
    double prepared(const fs::path& read_from, Work work) const {
        fs::remove(target());
        DropFromCache(read_from);
        return work();
    }
    fs::path bench_dir() const { return dir_ / "bench"; }
    fs::path source() const { return dir_ / "source.bin"; }
    fs::path target() const { return dir_ / "target.bin"; }

    fs::path dir_;
    bool ok_ = false;
    std::string letter_;
};

bool Measure(std::uint64_t mib, int rounds) {
    Rig rig(mib * kMiB);
    if (!rig.ok() || rig.put() < 0 || rig.get() < 0 || rig.cp() < 0) return false;
    const std::string size = std::to_string(mib) + " MiB";
    const perf::Side peer{"cp", [&] { return rig.cp(); }};
    const perf::Side put{"wqxtool fs put", [&] { return rig.put(); }};
    const perf::Side get{"wqxtool fs get", [&] { return rig.get(); }};
    return perf::compare("fs put of " + size + " vs cp", put, peer, rounds,
                         {"fs put " + size + ": at most 1.2x cp", 1.2})
               .ok &&
           perf::compare("fs get of " + size + " vs cp", get, peer, rounds,
                         {"fs get " + size + ": at most 1.2x cp", 1.2})
               .ok;
}

}  // namespace
}  // namespace wqx::sim

int main(int argc, char** argv) {
    const int rounds = wqx::perf::rounds_from(argc, argv, 9);
    for (const std::uint64_t mib : {1ull, 16ull, 64ull})
        if (!wqx::sim::Measure(mib, rounds)) return 1;
    return 0;
}
