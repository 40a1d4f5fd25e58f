// What every command runs with: the global options, the output, the bench and the
// host the library runs on.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "output.h"

namespace wqx::host {
class Host;
}
namespace wqx::sim {
class Bench;
class SimHost;
}

namespace wqx::cli {

struct GlobalOptions {
    std::string bench;     // --bench DIR or WQX_BENCH; empty: this machine's own devices
    bool json = false;
    bool quiet = false;
    bool unmount = false;  // --unmount: a rewriting command unmounts the device's units first
};

// What a command needs before it runs. The framework checks it, so every command
// refuses the same way and with the same status.
enum class Needs {
    Nothing,
    BenchDir,   // --bench given (the bench may not exist yet)
    Bench,      // an existing bench
    Devices,    // a host with devices: the bench's simulated host when given, else this machine
};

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
    // The host the library runs on: the bench's simulated host once require(Devices)
    // installed it (process-wide, until the context ends), else this machine's.
    host::Host& host();
    // The bench's files that failed under the library's calls so far ("file: cause"),
    // joined in one message; empty when none did (or off the bench).
    std::string store_failure() const;

private:
    void install_bench_host();

    GlobalOptions options_;
    Output& out_;
    std::unique_ptr<sim::Bench> bench_;        // until a simulated host takes it over
    std::unique_ptr<sim::SimHost> sim_host_;
};

}  // namespace wqx::cli
