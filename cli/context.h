// What every command runs with: the global options, the output, the bench and the
// host the library runs on (the bench's, installed by require(Devices) until the
// context ends).
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "output.h"

namespace wqx::sim {
class Bench;
class BenchHost;
}  // namespace wqx::sim

namespace wqx::cli {

struct GlobalOptions {
    std::string bench;  // --bench DIR or WQX_BENCH; empty: this machine's own devices
    bool json = false;
    bool quiet = false;
    bool unmount = false;  // --unmount: a rewriting command unmounts the device's units first
};

// What a command needs before it runs. The framework checks it, so every command
// refuses the same way and with the same status.
enum class Needs {
    Nothing,
    BenchDir,  // --bench given (the bench may not exist yet)
    Bench,     // an existing bench
    Devices,   // a host with devices: the bench's simulated host when given, else this machine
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
    // The bench's files that failed under the library's calls so far ("file: cause"),
    // joined in one message; empty when none did (or off the bench).
    std::string store_failure() const;

private:
    void install_bench_host();

    GlobalOptions options_;
    Output& out_;
    std::unique_ptr<sim::Bench> bench_;           // until a simulated host takes it over
    std::unique_ptr<sim::BenchHost> bench_host_;  // the library's host from require(Devices) on
};

}  // namespace wqx::cli
