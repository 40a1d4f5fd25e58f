// `wqxtool format` of a bench device's whole unit, as the program a script starts
// (MyFormat through the record, pass-through requests, emulated controller, sparse
// device image; FAT32 from 4 GiB on), side by side with
// mkfs.fat on a file of the same size, with the FAT type, cluster size and reserved
// sectors our boot sector has: both synced (our image fdatasync'ed after the format; mkfs.fat syncs
// before it exits) and both unsynced (mkfs.fat with its syncs turned into no-ops). Both
// write into a file that an earlier run already filled (each side runs once before the
// timed runs). Every capacity from 256 MiB to 64 GiB.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "paired.h"
#include "sim/machine/bench.h"

namespace wqx {
namespace {

std::filesystem::path TempPath(const std::string& stem) {
    return std::filesystem::temp_directory_path() / (stem + "-" + std::to_string(::getpid()));
}

class Rig {
public:
    explicit Rig(std::uint64_t run_bytes)
        : dir_(TempPath("wqx-perf-format-bench")),
          peer_(TempPath("wqx-perf-mkfs-bench")),
          run_sectors_(static_cast<std::uint32_t>(run_bytes / 512)) {
        std::filesystem::remove_all(dir_);
        sim::Bench bench = sim::Bench::init(dir_);
        sim::AddOptions o;
        o.capacity_sectors = run_sectors_;
        letter_ = std::string(1, bench.add(o).letters.front().letter);
        std::filesystem::remove(peer_);
        { std::ofstream(peer_, std::ios::binary); }
        std::filesystem::resize_file(peer_, run_bytes);
    }
    ~Rig() {
        std::filesystem::remove_all(dir_);
        std::filesystem::remove(peer_);
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // The program's own time, as the peer's is taken, and then the sync: building the
    // program's arguments and environment stays outside the timed region.
    double ours(bool synced) {
        const double format = perf::run_program({WQX_TOOL, "--bench", dir_.string(), "format", letter_});
        if (format < 0 || !synced) return format;
        const double sync = perf::timed([&] { return sync_image(); });
        return sync < 0 ? sync : format + sync;
    }

    // After a run of ours: the peer takes the FAT type, cluster size and reserved
    // sectors of the volume our MBR points to.
    bool take_geometry() {
        std::ifstream in(image(), std::ios::binary);
        const auto mbr = sector(in, 0);
        const std::uint32_t start =
            mbr[454] | mbr[455] << 8 | mbr[456] << 16 | static_cast<std::uint32_t>(mbr[457]) << 24;
        const auto boot = sector(in, start);
        const bool fat32 = (boot[22] | boot[23]) == 0;
        const std::uint32_t sectors = boot[19] | boot[20] << 8;
        fat_bits_ = fat32 ? "32" : sectors != 0 && sectors < 32680 ? "12" : "16";
        cluster_sectors_ = std::to_string(boot[13]);
        reserved_sectors_ = std::to_string(boot[14] | boot[15] << 8);
        return boot[13] != 0;
    }
    std::string geometry() const { return "-F " + fat_bits_ + " -s " + cluster_sectors_ + " -R " + reserved_sectors_; }

    double peer(bool synced) {
        std::vector<std::pair<std::string, std::string>> env;
        if (!synced) env.emplace_back("LD_PRELOAD", WQX_NO_SYNC_PATH);
        return perf::run_program(
            {"mkfs.fat", "-F", fat_bits_, "-s", cluster_sectors_, "-R", reserved_sectors_, peer_.string()}, env);
    }

private:
    static std::vector<unsigned char> sector(std::ifstream& in, std::uint64_t lba) {
        std::vector<unsigned char> bytes(512);
        in.seekg(static_cast<std::streamoff>(lba * 512));
        in.read(reinterpret_cast<char*>(bytes.data()), 512);
        return bytes;
    }
    std::filesystem::path image() const { return dir_ / "devices" / "1" / "media.img"; }
    bool sync_image() {
        const int fd = ::open(image().c_str(), O_RDONLY | O_CLOEXEC);
        const bool ok = fd >= 0 && ::fdatasync(fd) == 0;
        if (fd >= 0) ::close(fd);
        return ok;
    }

    std::filesystem::path dir_;
    std::filesystem::path peer_;
    std::uint32_t run_sectors_;
    std::string letter_;
    std::string fat_bits_ = "32";
    std::string cluster_sectors_ = "64";
    std::string reserved_sectors_ = "32";
};

std::string SizeText(std::uint64_t mib) {
    return mib >= 1024 ? std::to_string(mib / 1024) + " GiB" : std::to_string(mib) + " MiB";
}

bool Measure(std::uint64_t mib, int rounds) {
    Rig rig(mib << 20);
    if (rig.ours(false) < 0 || !rig.take_geometry() || rig.peer(false) < 0) return false;
    const std::string size = SizeText(mib);
    const double at_most = mib >= 16 * 1024 ? 0.5 : 1.0;
    for (const bool synced : {false, true}) {
        const std::string how = synced ? "both synced" : "neither synced";
        const perf::Side ours{"wqxtool format", [&] { return rig.ours(synced); }};
        const perf::Side peer{"mkfs.fat " + rig.geometry(), [&] { return rig.peer(synced); }};
        char goal[96];
        std::snprintf(goal, sizeof goal, "format %s, %s: at most %.1fx mkfs.fat", size.c_str(), how.c_str(), at_most);
        if (!perf::compare("format " + size + ", " + how, ours, peer, rounds, {goal, at_most}).ok) return false;
    }
    return true;
}

}  // namespace
}  // namespace wqx

int main(int argc, char** argv) {
    const int rounds = wqx::perf::rounds_from(argc, argv, 9);
    for (const std::uint64_t mib : {256ull, 1024ull, 4096ull, 16384ull, 32768ull, 65536ull})
        if (!wqx::Measure(mib, rounds)) return 1;
    return 0;
}
