// What every command runs with: the global options, the output, the bench and the
// host the library runs on (the bench's, chosen by require(Devices) until the context
// ends). The bench's devices are managed here (libwqxbench); the library reaches them
// through its own host (libwqx's WQXUseBench), as another process would.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "output.h"

namespace wqx::sim {
class Bench;
}  // namespace wqx::sim

namespace wqx::cli {

struct GlobalOptions {
    std::string bench;  // --bench DIR or WQX_BENCH; empty: this machine's own devices
    bool json = false;
    bool quiet = false;
    bool unmount = false;        // --unmount: a rewriting command unmounts the device's units first
    bool yes = false;            // --yes: a command that destroys data asks nothing first
    std::string clock = "real";  // --clock or WQX_CLOCK: "virtual" makes the bench's waits free
    double wait_seconds = 5;     // --wait: how long to wait for a device another program uses
};

// What a command needs before it runs. The framework checks it, so every command
// refuses the same way and with the same status.
enum class Needs {
    Nothing,
    BenchDir,  // --bench given (the bench may not exist yet)
    Bench,     // an existing bench
    Devices,   // a host with devices: the bench's simulated machine when given, else this machine
};

class CliError;
// The refusal of --bench and of the bench commands in a tool built without the bench.
CliError bench_unavailable();

class Context {
public:
    Context(GlobalOptions options, Output& out);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    const GlobalOptions& options() const { return options_; }
    Output& out() { return out_; }

    // Throws the CliError a command without what it needs ends with.
    void require(Needs needs);

    // The bench directory; a usage error without --bench.
    std::filesystem::path bench_dir() const;
    // The bench, opened on first use; NotFound with a hint to run `bench init` when
    // there is none.
    sim::Bench& bench();
    // What failed under the library's calls so far whatever they answered: the bench's
    // files ("file: cause") and a device another program kept for the whole wait,
    // joined in one message; empty when nothing did.
    std::string library_failure() const;
    // The rule for every file the tool writes, before it is opened: on a bench a failure
    // naming the bench when `file` is one of its own files (by name, symbolic link or
    // hard link).
    void check_output(const std::filesystem::path& file);

private:
    void install_bench_host();
    // The failures of an absent or unreadable bench, before anything opens it.
    void check_bench_exists() const;
    void install_device_wait();
    std::string store_failure() const;
    std::string busy_failure() const;

    GlobalOptions options_;
    Output& out_;
    // Shared with the other contexts of the process that work on the same bench at the
    // same time (the steps of `apply`'s units): its state and its devices are read once.
    std::shared_ptr<sim::Bench> bench_;
    bool on_bench_host_ = false;  // the library runs on the bench from require(Devices) on
    // Whether this context chose the library's host (and gives it back when it ends): an
    // inner call runs on its caller's, which other threads use meanwhile.
    bool owns_host_ = false;
    // The part of the bench's failures that was there before this context (an inner
    // call's host has run the caller's other commands).
    std::size_t failures_before_ = 0;
};

}  // namespace wqx::cli
