// The context's bench: opened on first use, the library's host on it for the commands
// that need devices, and the rule for the files the tool writes.
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

#include "context.h"
#include "errors.h"
#include "inner_call.h"
#include "wqx/bench_frontend.h"
#include "wqx/host.h"

namespace wqx::cli {

namespace {

// Sets a variable of this process's environment (and of the programs it starts).
void SetProcessVariable(const char* name, const std::string& value) {
#if defined(_WIN32)
    ::_putenv_s(name, value.c_str());
#else
    ::setenv(name, value.c_str(), 1);
#endif
}

// The bench in `dir` as another context of this process has it open now, else opened
// afresh for the contexts that come while this one is open. A Bench is safe to share
// between threads, and it reads bench.json again whenever another process changed it.
std::shared_ptr<sim::Bench> open_shared(const std::filesystem::path& dir) {
    static std::mutex mutex;
    static std::map<std::filesystem::path, std::weak_ptr<sim::Bench>> open;
    const std::filesystem::path key = std::filesystem::absolute(dir).lexically_normal();
    const std::lock_guard lock(mutex);
    std::erase_if(open, [](const auto& entry) { return entry.second.expired(); });
    std::weak_ptr<sim::Bench>& slot = open[key];
    std::shared_ptr<sim::Bench> bench = slot.lock();
    if (!bench) {
        bench = std::make_shared<sim::Bench>(sim::Bench::open(dir));
        slot = bench;
    }
    return bench;
}

}  // namespace

Context::Context(GlobalOptions options, Output& out) : options_(std::move(options)), out_(out) {}

// The library's workers still use the bench's host; then the machine's devices again.
Context::~Context() {
    if (!owns_host_) return;
    WQXWaitForWorkers();
    WQXUseMachineDevices();
}

void Context::check_bench_exists() const {
    const auto dir = bench_dir();
    if (const std::string problem = sim::Bench::access_problem(dir); !problem.empty()) {
        throw failed("the bench in " + dir.string() + " cannot be read: " + problem);
    }
    if (!sim::Bench::exists(dir)) {
        throw not_found("no bench in " + dir.string() + ": create one with `wqxtool --bench " + dir.string() +
                        " bench init`");
    }
}

sim::Bench& Context::bench() {
    if (!bench_) {
        check_bench_exists();
        bench_ = open_shared(bench_dir());
    }
    return *bench_;
}

void Context::check_output(const std::filesystem::path& file) {
    if (options_.bench.empty()) return;
    try {
        bench().check_output(file);
    } catch (const sim::BenchError& e) {
        throw failed(e.what());
    }
}

std::string Context::store_failure() const {
    if (!on_bench_host_) return {};
    std::string text(WQXGetBenchFailures(nullptr, 0), '\0');
    if (text.size() <= failures_before_) return {};
    WQXGetBenchFailures(text.data(), static_cast<std::uint32_t>(text.size() + 1));
    // An earlier command's failures end with a line break before this one's.
    return text.substr(failures_before_ == 0 ? 0 : failures_before_ + 1);
}

void Context::install_bench_host() {
    if (on_bench_host_) return;
    // An inner call's caller opened the bench and installed its host: neither is done
    // again (the bench's document is read only by the commands that work on the bench).
    if (InnerCall::current() != nullptr && WQXIsOnBench() != 0) {
        failures_before_ = WQXGetBenchFailures(nullptr, 0);
        on_bench_host_ = true;
        return;
    }
    // The library's host opens the bench for itself: this context opens it too only for
    // a command that asks for it, or to name why the library could not.
    check_bench_exists();
    // The library's bench host runs on the clock WQX_CLOCK names: --clock hands it over
    // (real time, as people and scripts wait, unless the caller asked for the virtual one).
    SetProcessVariable("WQX_CLOCK", options_.clock);
    if (WQXUseBench(bench_dir().string().c_str()) == 0) {
        bench();
        throw not_found("the bench in " + bench_dir().string() + " cannot be opened");
    }
    on_bench_host_ = true;
    owns_host_ = true;
}

}  // namespace wqx::cli
