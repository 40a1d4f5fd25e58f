// Commands as tables: each group file lists its commands (name, help, what it needs,
// its options, what it does) and adds them under a group with add_commands().
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include <CLI/CLI.hpp>

#include "context.h"

namespace wqx::cli {

using Action = std::function<void(Context&)>;

// The command the parsed command line selected.
struct Selected {
    Needs needs = Needs::Nothing;
    Action action;
};

// Holds the application object while groups add their commands, and receives the
// selection from the parser.
class Registrar {
public:
    explicit Registrar(CLI::App& app) : app_(app) {}
    CLI::App& app() { return app_; }

    void select(Needs needs, Action action) { selected_ = Selected{needs, std::move(action)}; }
    const std::optional<Selected>& selected() const { return selected_; }

private:
    CLI::App& app_;
    std::optional<Selected> selected_;
};

// The check of an integer option that cannot be negative; the help and the error give
// the range in integers (CLI11's NonNegativeNumber speaks in doubles).
template <class T>
CLI::Range NonNegative() {
    return CLI::Range(T{0}, std::numeric_limits<T>::max(), "NONNEGATIVE");
}

// One command of a group. `Args` holds the values of every command of the group; only
// one command runs per invocation, so they share one object.
template <class Args>
struct CommandEntry {
    const char* name;
    const char* help;
    Needs needs;
    void (*options)(CLI::App& command, Args& args);
    void (*run)(Context& ctx, const Args& args);
};

// Adds the commands of `table` under `parent`. The shared Args live as long as the
// application object (its callbacks hold them).
template <class Args, std::size_t N>
void add_commands(Registrar& registrar, CLI::App& parent, const CommandEntry<Args> (&table)[N]) {
    auto args = std::make_shared<Args>();
    for (const CommandEntry<Args>& entry : table) {
        CLI::App* command = parent.add_subcommand(entry.name, entry.help)->group("Commands");
        if (entry.options != nullptr) entry.options(*command, *args);
        command->callback([&registrar, args, needs = entry.needs, run = entry.run] {
            registrar.select(needs, [args, run](Context& ctx) { run(ctx, *args); });
        });
    }
}

}  // namespace wqx::cli
