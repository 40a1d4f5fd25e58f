// The peak resident set of `wqxtool` moving 64 MiB through the reserved area (raw
// sectors in and out, a hidden file printed, a zone file printed), each a program
// started directly with its output discarded, beside `cat` of the same 64 MiB file.
// A transfer that streams stays far below the size it moves.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_devices.h"
#include "paired.h"

namespace {

namespace fs = std::filesystem;
using namespace wqx;

constexpr std::uint64_t kMiB = 1ull << 20;
constexpr std::uint64_t kBytes = 64 * kMiB;
constexpr double kGoalBytes = 16 * kMiB;

class Rig {
public:
    Rig() : dir_(fs::temp_directory_path() / ("wqx-perf-memory-" + std::to_string(::getpid()))) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        perf::WriteRandomFile(source(), kBytes);
        sim::Bench bench = sim::Bench::init(dir_ / "bench");
        sim::AddOptions options;
        options.capacity_sectors = 256 * 2048;
        const sim::BenchDevice d = bench.add(options);
        ok_ = perf::GiveReservedArea(bench, d.id, 192 * 2048);
    }
    ~Rig() { fs::remove_all(dir_); }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    bool ok() const { return ok_; }
    std::string source() const { return (dir_ / "source.bin").string(); }
    std::string target() const { return (dir_ / "target.bin").string(); }
    // The tool on this bench: its peak resident set, negative when it failed.
    double tool(std::vector<std::string> args) const {
        args.insert(args.begin(), {WQX_TOOL, "--bench", (dir_ / "bench").string()});
        return perf::program_peak_rss(args);
    }

private:
    fs::path dir_;
    bool ok_ = false;
};

struct Transfer {
    const char* what;
    std::vector<std::string> set_up;  // run first, unmeasured (empty: none)
    std::vector<std::string> args;
};

}  // namespace

int main() {
    Rig rig;
    if (!rig.ok()) return 1;
    const std::string sectors = std::to_string(kBytes / 512);
    const Transfer transfers[] = {
        {"hidden write", {}, {"hidden", "write", "D", "0", rig.source()}},
        {"hidden read", {}, {"hidden", "read", "D", "0", sectors, rig.target()}},
        {"fs cat", {"fs", "put", "D", rig.source(), "--name", "f"}, {"fs", "cat", "D", "f"}},
        {"zone cat", {"zone", "put", "D", rig.source(), "--name", "f"}, {"zone", "cat", "D", "f"}},
    };
    const double cat = perf::program_peak_rss({"cat", rig.source()});
    std::printf("cat of 64 MiB: peak %.1f MiB\n", cat / kMiB);
    bool ok = cat >= 0;
    for (const Transfer& t : transfers) {
        if (t.args[0] == "fs" && rig.tool({"fs", "format", "D"}) < 0) ok = false;
        if (t.args[0] == "zone" && rig.tool({"zone", "init", "D"}) < 0) ok = false;
        if (!t.set_up.empty() && rig.tool(t.set_up) < 0) ok = false;
        const double peak = rig.tool(t.args);
        char measured[48];
        std::snprintf(measured, sizeof measured, "%.1f MiB", peak / kMiB);
        std::printf("wqxtool %s of 64 MiB: peak %s\n", t.what, peak < 0 ? "(failed)" : measured);
        if (peak < 0) {
            ok = false;
            continue;
        }
        perf::report_goal({std::string(t.what) + " of 64 MiB: under 16 MiB peak RSS", kGoalBytes}, peak, measured);
    }
    return ok ? 0 : 1;
}
