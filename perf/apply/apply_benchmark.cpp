// `wqxtool apply` of one recipe to 20 units at once beside the same recipe applied to
// one unit, both as programs the way a production line starts them (directly, output
// discarded). The goal: the twenty take at most 1.5 times the one. Each run starts from
// fresh devices, made outside the timed region. The recipe keeps one drive letter per
// device (the host has 23 to give), so it has no CD-ROM image.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "paired.h"
#include "sim/machine/bench.h"

namespace {

namespace fs = std::filesystem;
using namespace wqx;

constexpr char kRecipe[] = R"({
 "steps": [
  {"partition": {"mode": 1, "public": 64, "security": 32, "hidden": 4}},
  {"serial": {"pattern": "PERF-{seq:06}"}},
  {"format": {"label": "DATA"}},
  {"fs_put": {"files": ["notes.txt"], "format": true}},
  {"password": {"hint": "bench"}},
  {"strings": {"manufacturer": "ACME", "product": "Stick"}},
  {"check": {}}
 ]})";

// A folder with the recipe, its files and a bench of `devices` devices of the two
// models whose serial the recipe may rewrite; the counter and report start afresh.
fs::path Prepare(const std::string& name, int devices) {
    const fs::path dir = fs::temp_directory_path() / ("wqx-perf-apply-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "recipe.json") << kRecipe;
    std::ofstream(dir / "notes.txt") << "line notes\n";
    std::ofstream(dir / "pw") << "perf-pass\n";
    sim::Bench bench = sim::Bench::init(dir / "bench");
    sim::AddOptions o;
    o.capacity_sectors = 1u << 21;  // 1 GiB
    for (int i = 0; i < devices; ++i) {
        o.model = i % 2 ? sim::Model::Variant : sim::Model::Older;
        bench.add(o);
    }
    return dir;
}

// Every run's seconds of one side, for the spread printed after the medians.
struct Samples {
    std::vector<double> seconds;
    std::string spread() const {
        if (seconds.empty()) return "no runs";
        const auto [low, high] = std::minmax_element(seconds.begin(), seconds.end());
        char text[64];
        std::snprintf(text, sizeof text, "%.1f to %.1f ms", *low * 1000, *high * 1000);
        return text;
    }
};

double Apply(const std::string& name, int devices, Samples& samples) {
    const fs::path dir = Prepare(name, devices);
    perf::settle();
    const double seconds = perf::run_program({WQX_TOOL, "--bench", (dir / "bench").string(), "apply",
                                              (dir / "recipe.json").string(), "--all", "--password-file",
                                              (dir / "pw").string()});
    fs::remove_all(dir);
    if (seconds >= 0) samples.seconds.push_back(seconds);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = perf::rounds_from(argc, argv, 3);
    Samples of_twenty, of_one;
    const perf::Side twenty{"apply, 20 units at once", [&] { return Apply("twenty", 20, of_twenty); }};
    const perf::Side one{"apply, 1 unit", [&] { return Apply("one", 1, of_one); }};
    const bool ok = perf::compare("the recipe on 20 units against 1", twenty, one, rounds,
                                  {"apply to 20 units at once: at most 1.5x one unit", 1.5})
                        .ok;
    std::printf("spread: 20 units %s, 1 unit %s\n", of_twenty.spread().c_str(), of_one.spread().c_str());
    return ok ? 0 : 1;
}
