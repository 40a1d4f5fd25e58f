// Side-by-side measurements: our operation and a peer doing the same work, run in
// alternation in one process, with the page cache settled (dirty pages written back)
// before every timed run so that neither side pays for the other's writes. Prints the
// median and spread of each side, their ratio and the goal the ratio is held against.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace wqx::perf {

// One side: runs the work once and returns the seconds of its timed region (set-up
// and clean-up stay outside it). A negative value means the run failed.
struct Side {
    std::string name;
    std::function<double()> run;
};

// sync(2): the dirty pages of the previous run reach the disk before the next starts.
void settle();

// The medians of both sides, in seconds; ok is false when a run failed.
struct Medians {
    bool ok = false;
    double ours = 0;
    double peer = 0;
};

// What a ratio ours / peer (of times) is held against: at most `at_most`. `text` names
// the goal in the summary (`perf/run-all` gathers the summary lines into a table).
struct Goal {
    std::string text;
    double at_most = 0;
};

// `rounds` alternations of the two sides; prints both medians with their spread (the
// fastest and the slowest run), ours / peer, and the goal with whether it is met.
Medians compare(const std::string& title, const Side& ours, const Side& peer, int rounds, const Goal& goal = {});

// Prints the summary line of a goal: "goal | <text> | <measured> | met|not met".
void report_goal(const Goal& goal, double measured, const std::string& measured_text);

// A program started directly (no shell) with its output discarded; `env` is added to
// the environment. Returns the seconds from start to exit, negative when it failed.
double run_program(const std::vector<std::string>& argv,
                   const std::vector<std::pair<std::string, std::string>>& env = {});

// The same program's CPU time (user and system), in seconds; negative when it failed.
double program_cpu(const std::vector<std::string>& argv);
// The same program's peak resident set, in bytes; negative when it failed.
double program_peak_rss(const std::vector<std::string>& argv);

// Seconds taken by `work`, negative when it returned false.
double timed(const std::function<bool()>& work);

// The number of rounds from the command line (`--rounds N`), else `fallback`.
int rounds_from(int argc, char** argv, int fallback);

}  // namespace wqx::perf
