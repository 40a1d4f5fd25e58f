// Formatting a 32 GiB run with MyFormat through the bench (record, pass-through requests,
// emulated controller, sparse device image), side by side with mkfs.fat -F 32 -s 64
// (the same 64 sectors per cluster) on a 32 GiB sparse file: both synced (our image
// fdatasync'ed after the format; mkfs.fat syncs before it exits) and both unsynced
// (mkfs.fat with its syncs turned into no-ops).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "access/access_state.h"
#include "access/disk_frame.h"
#include "host/host.h"
#include "paired.h"
#include "sim/host/bench.h"
#include "sim/host/sim_host.h"
#include "wqx/partition.h"

namespace wqx {
namespace {

constexpr std::uint64_t kRunBytes = 32ULL << 30;
constexpr auto kRunSectors = static_cast<std::uint32_t>(kRunBytes / 512);

std::filesystem::path TempPath(const std::string& stem) {
    return std::filesystem::temp_directory_path() / (stem + "-" + std::to_string(::getpid()));
}

class Rig {
public:
    Rig() : dir_(TempPath("wqx-perf-format-bench")), peer_(TempPath("wqx-perf-mkfs-bench")) {
        std::filesystem::remove_all(dir_);
        host_ = std::make_unique<sim::SimHost>(sim::Bench::init(dir_), sim::ClockMode::Virtual);
        host::install(host_.get());
        access::reset();
        sim::AddOptions o;
        o.capacity_sectors = kRunSectors;
        letter_ = host_->bench().add(o).letters.front().letter;
    }
    ~Rig() {
        host::install(nullptr);
        host_.reset();
        std::filesystem::remove_all(dir_);
        std::filesystem::remove(peer_);
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    double ours(bool synced) {
        return perf::timed([&] {
            access::DiskFrame frame(letter_, 1);
            if (MyFormat(&frame.record(), 0, kRunSectors, 32, "") != 1) return false;
            return !synced || sync_image();
        });
    }

    double peer(bool synced) {
        std::filesystem::remove(peer_);
        { std::ofstream(peer_, std::ios::binary); }
        std::filesystem::resize_file(peer_, kRunBytes);
        std::vector<std::pair<std::string, std::string>> env;
        if (!synced) env.emplace_back("LD_PRELOAD", WQX_NO_SYNC_PATH);
        return perf::run_program({"mkfs.fat", "-F", "32", "-s", "64", peer_.string()}, env);
    }

private:
    bool sync_image() {
        const int fd = ::open((dir_ / "devices" / "1" / "media.img").c_str(), O_RDONLY | O_CLOEXEC);
        const bool ok = fd >= 0 && ::fdatasync(fd) == 0;
        if (fd >= 0) ::close(fd);
        return ok;
    }

    std::filesystem::path dir_;
    std::filesystem::path peer_;
    std::unique_ptr<sim::SimHost> host_;
    char letter_ = 0;
};

}  // namespace
}  // namespace wqx

int main(int argc, char** argv) {
    const int rounds = wqx::perf::rounds_from(argc, argv, 3);
    wqx::Rig rig;
    for (const bool synced : {false, true}) {
        const wqx::perf::Side ours{"MyFormat on the bench", [&] { return rig.ours(synced); }};
        const wqx::perf::Side peer{"mkfs.fat -F 32 -s 64", [&] { return rig.peer(synced); }};
        if (!wqx::perf::compare(synced ? "format 32 GiB, both synced" : "format 32 GiB, neither synced", ours, peer,
                                rounds)
                 .ok)
            return 1;
    }
    return 0;
}
