// `wqxtool list` on a bench of 20 devices beside the same on a bench of one: as a
// program, the way a script or a production line runs it (started directly, output
// discarded), and the tool's own code in this process, without the program's start.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "app.h"
#include "paired.h"
#include "sim/machine/bench.h"

namespace {

namespace fs = std::filesystem;
using namespace wqx;

fs::path MakeBench(const std::string& name, int devices) {
    const fs::path dir = fs::temp_directory_path() / ("wqx-perf-list-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    sim::Bench bench = sim::Bench::init(dir);
    sim::AddOptions o;
    o.capacity_sectors = 64 * 2048;
    for (int i = 0; i < devices; ++i) bench.add(o);
    return dir;
}

double ListProgram(const fs::path& bench, int times) {
    double total = 0;
    for (int i = 0; i < times; ++i) {
        const double t = perf::run_program({WQX_TOOL, "--bench", bench.string(), "list"});
        if (t < 0) return t;
        total += t;
    }
    return total;
}

double List(const fs::path& bench, int times) {
    return perf::timed([&] {
        for (int i = 0; i < times; ++i) {
            const std::string dir = bench.string();
            const char* argv[] = {"wqxtool", "--bench", dir.c_str(), "list"};
            std::ostringstream out, err;
            if (cli::run_tool(4, argv, out, err) != 0) return false;
        }
        return true;
    });
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path one = MakeBench("one", 1);
    const fs::path twenty = MakeBench("twenty", 20);
    constexpr int kTimes = 10;
    const int rounds = perf::rounds_from(argc, argv, 5);
    const perf::Side program{"wqxtool list, 20 devices", [&] { return ListProgram(twenty, kTimes); }};
    const perf::Side program_one{"wqxtool list, 1 device", [&] { return ListProgram(one, kTimes); }};
    const perf::Side ours{"list, 20 devices", [&] { return List(twenty, kTimes); }};
    const perf::Side peer{"list, 1 device", [&] { return List(one, kTimes); }};
    const bool ok = perf::compare("program x" + std::to_string(kTimes), program, program_one, rounds).ok &&
                    perf::compare("in process x" + std::to_string(kTimes), ours, peer, rounds).ok;
    fs::remove_all(one);
    fs::remove_all(twenty);
    return ok ? 0 : 1;
}
