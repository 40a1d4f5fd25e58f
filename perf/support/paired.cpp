#include "paired.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>

extern char** environ;

namespace wqx::perf {

namespace {

using Clock = std::chrono::steady_clock;

// Sorts its own copy. An even count averages the middle pair, so 1, 2, 3, 10 gives 2.5; an empty
// list gives 0.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// "12.345 ms (11.9-13.0)": the median and the fastest and slowest run.
std::string summary(const std::vector<double>& seconds) {
    const auto [low, high] = std::minmax_element(seconds.begin(), seconds.end());
    char text[96];
    std::snprintf(text, sizeof text, "%10.3f ms (%.3f-%.3f)", median(seconds) * 1e3, *low * 1e3, *high * 1e3);
    return text;
}

}  // namespace

void settle() { ::sync(); }

void report_goal(const Goal& goal, double measured, const std::string& measured_text) {
    std::printf("goal | %s | %s | %s\n", goal.text.c_str(), measured_text.c_str(),
                measured <= goal.at_most ? "met" : "not met");
    std::fflush(stdout);
}

Medians compare(const std::string& title, const Side& ours, const Side& peer, int rounds, const Goal& goal) {
    std::vector<double> a, b;
    for (int i = 0; i < 2 * rounds; ++i) {
        // ours, peer, peer, ours, ...: neither side always follows the other.
        const bool ours_now = (i % 4 == 0) || (i % 4 == 3);
        const Side& side = ours_now ? ours : peer;
        settle();
        const double t = side.run();
        if (t < 0) {
            std::printf("%s: %s failed\n", title.c_str(), side.name.c_str());
            return {};
        }
        (ours_now ? a : b).push_back(t);
    }
    const double ma = median(a), mb = median(b);
    const double ratio = mb > 0 ? ma / mb : 0.0;
    std::printf("%-44s %-28s %s   %-28s %s   ratio %.2f\n", title.c_str(), ours.name.c_str(), summary(a).c_str(),
                peer.name.c_str(), summary(b).c_str(), ratio);
    std::fflush(stdout);
    if (!goal.text.empty()) {
        char measured[48];
        std::snprintf(measured, sizeof measured, "%.2fx", ratio);
        report_goal(goal, ratio, measured);
    }
    return {true, ma, mb};
}

namespace {

struct Finished {
    bool ok = false;
    double seconds = 0;      // from start to exit
    double cpu_seconds = 0;  // user and system time of the program
    double peak_rss = 0;     // bytes
};

double seconds_of(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; }

Finished spawn_and_wait(const std::vector<std::string>& argv,
                        const std::vector<std::pair<std::string, std::string>>& env) {
    std::vector<std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) vars.emplace_back(*e);
    for (const auto& [name, value] : env) vars.push_back(name + "=" + value);
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    for (const auto& v : vars) envp.push_back(const_cast<char*>(v.c_str()));
    args.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const Clock::time_point start = Clock::now();
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return {};
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const double seconds = since(start);
    return {WIFEXITED(status) && WEXITSTATUS(status) == 0, seconds,
            seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime), static_cast<double>(usage.ru_maxrss) * 1024};
}

}  // namespace

double run_program(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env) {
    const Finished f = spawn_and_wait(argv, env);
    return f.ok ? f.seconds : -1;
}

double program_cpu(const std::vector<std::string>& argv) {
    const Finished f = spawn_and_wait(argv, {});
    return f.ok ? f.cpu_seconds : -1;
}

double program_peak_rss(const std::vector<std::string>& argv) {
    const Finished f = spawn_and_wait(argv, {});
    return f.ok ? f.peak_rss : -1;
}

double timed(const std::function<bool()>& work) {
    const Clock::time_point start = Clock::now();
    const bool ok = work();
    const double seconds = since(start);
    return ok ? seconds : -1;
}

int rounds_from(int argc, char** argv, int fallback) {
    // The first match wins. A trailing --rounds without a value is ignored, and zero, negative or
    // non-numeric values become 1.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string_view(argv[i]) == "--rounds") return std::max(1, std::atoi(argv[i + 1]));
    return fallback;
}

}  // namespace wqx::perf
