// The start of the tool: the CPU time (user and system) of `wqxtool --version`, a
// program started directly, beside `ls --version`, a coreutils program answering the
// same question. Each side is the sum over a batch of starts.
#include <cstdio>
#include <string>
#include <vector>

#include "paired.h"

namespace {

constexpr int kStarts = 50;

double Batch(const std::vector<std::string>& argv) {
    double total = 0;
    for (int i = 0; i < kStarts; ++i) {
        const double cpu = wqx::perf::program_cpu(argv);
        if (cpu < 0) return cpu;
        total += cpu;
    }
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = wqx::perf::rounds_from(argc, argv, 9);
    const wqx::perf::Side ours{"wqxtool --version", [] { return Batch({WQX_TOOL, "--version"}); }};
    const wqx::perf::Side peer{"ls --version", [] { return Batch({"ls", "--version"}); }};
    const auto m = wqx::perf::compare("CPU of " + std::to_string(kStarts) + " starts", ours, peer, rounds);
    if (!m.ok) return 1;
    const double each_ms = m.ours / kStarts * 1e3;
    char measured[64];
    std::snprintf(measured, sizeof measured, "%.2f ms of CPU (ls: %.2f ms)", each_ms, m.peer / kStarts * 1e3);
    wqx::perf::report_goal({"wqxtool --version: at most 2 ms of CPU", 2.0}, each_ms, measured);
    return 0;
}
