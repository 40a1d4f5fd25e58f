// `wqxtool partition --mode 0` on a 64 GiB bench device that had a 32 GiB public and a
// 32 GiB security partition: the change clears the former security partition by writing
// zeros over it, which the bench keeps as holes. Prints the median time of the change,
// on the real clock (the mode change's own pauses included) and on the virtual one, and
// what the device's image occupies on disk afterwards. There is no peer: the goal is
// absolute.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "paired.h"
#include "sim/machine/bench.h"

namespace {

namespace fs = std::filesystem;
using namespace wqx;

constexpr double kGoalSeconds = 5;

class Rig {
public:
    Rig() : dir_(fs::temp_directory_path() / ("wqx-perf-clear-" + std::to_string(::getpid()))) {
        fs::remove_all(dir_);
        sim::Bench bench = sim::Bench::init(dir_);
        sim::AddOptions options;
        options.capacity_sectors = 64ull << 21;
        bench.add(options);
    }
    ~Rig() { fs::remove_all(dir_); }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    bool split() const {
        return tool("virtual", {"partition", "D", "--mode", "1", "--public", "32768", "--security", "32768"}) >= 0 &&
               tool("virtual", {"bench", "replug", "D"}) >= 0;
    }
    double remove_security(const char* clock) const { return tool(clock, {"partition", "D", "--mode", "0"}); }
    double held_mib() const {
        struct stat st {};
        const auto image = dir_ / "devices" / "1" / "media.img";
        return ::stat(image.c_str(), &st) == 0 ? static_cast<double>(st.st_blocks) * 512 / (1 << 20) : -1;
    }

private:
    double tool(const char* clock, std::vector<std::string> args) const {
        args.insert(args.begin(), {WQX_TOOL, "--bench", dir_.string(), "--clock", clock});
        return perf::run_program(args);
    }
    fs::path dir_;
};

}  // namespace

int main(int argc, char** argv) {
    const int rounds = perf::rounds_from(argc, argv, 3);
    Rig rig;
    for (const char* clock : {"real", "virtual"}) {
        std::vector<double> seconds;
        for (int i = 0; i < rounds; ++i) {
            if (!rig.split()) return 1;
            perf::settle();
            const double t = rig.remove_security(clock);
            if (t < 0) return 1;
            seconds.push_back(t);
        }
        std::sort(seconds.begin(), seconds.end());
        const double median = seconds[seconds.size() / 2];
        std::printf("security partition of 32 GiB removed, %s clock: median %.2f s (%.2f-%.2f); image holds %.1f MiB\n",
                    clock, median, seconds.front(), seconds.back(), rig.held_mib());
        char measured[64];
        std::snprintf(measured, sizeof measured, "%.2f s, image %.1f MiB", median, rig.held_mib());
        perf::report_goal(
            {std::string("clearing a 32 GiB security partition, ") + clock + " clock: under 5 s", kGoalSeconds}, median,
            measured);
    }
    return 0;
}
