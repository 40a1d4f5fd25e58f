// Commands as tables: each group file lists its commands (name, help, what it needs,
// its options, what it does) and adds them under a group with add_commands().
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

#include "context.h"

namespace wqx::cli {

using Action = std::function<void(Context&)>;

// The command the parsed command line selected.
struct Selected {
    Needs needs = Needs::Nothing;
    Action action;
};

// The words a command line names its command by: the first after the global options
// and, for a group, the next one. Empty where the line has something else there.
struct NamedCommand {
    std::string command;
    std::string sub;
};

// Holds the application object while groups add their commands, and receives the
// selection from the parser. A command line that names its command gets that command
// alone (in a group, that command of the group): the parser then builds one branch of
// the tree, not all of it.
class Registrar {
public:
    // `named`: the command the line names; empty for every command.
    explicit Registrar(CLI::App& app, NamedCommand named = {}) : app_(app), named_(std::move(named)) {}
    CLI::App& app() { return app_; }

    // Whether the top-level command `name` goes in.
    bool wants(std::string_view name) {
        const bool wanted = named_.command.empty() || named_.command == name;
        added_any_ = added_any_ || wanted;
        return wanted;
    }
    // The group `name` with its subcommands to come (one of which the line must name);
    // null when the line names another command.
    CLI::App* add_group(const char* name, const char* help) {
        if (!wants(name)) return nullptr;
        CLI::App* group = app_.add_subcommand(name, help);
        group->require_subcommand(1);
        return group;
    }
    // The command of a group the line names, when the group has one of that name; null
    // for every command of the group (a word the group does not know, or --help).
    template <class Entry, std::size_t N>
    const char* wanted_in_group(const Entry (&table)[N]) const {
        for (const Entry& entry : table)
            if (named_.sub == entry.name) return entry.name;
        return nullptr;
    }
    // Whether the named command was among those offered; false leaves every command to
    // add, so that the parser answers a word it does not know as it always does.
    bool found() const { return added_any_; }
    void want_all() { named_ = {}; }

    void select(Needs needs, Action action) { selected_ = Selected{needs, std::move(action)}; }
    const std::optional<Selected>& selected() const { return selected_; }

private:
    CLI::App& app_;
    NamedCommand named_;
    bool added_any_ = false;
    std::optional<Selected> selected_;
};

// The check of a whole-number option: decimal digits only, from `min` to `max`. The
// parser alone would also take a sign, blanks and 0x; the help and the error give the
// range.
inline CLI::Validator WholeNumber(long long min, long long max) {
    const std::string range = std::to_string(min) + " to " + std::to_string(max);
    return CLI::Validator(
        [min, max, range](std::string& text) -> std::string {
            const bool digits =
                !text.empty() && text.size() <= 18 && text.find_first_not_of("0123456789") == std::string::npos;
            if (digits) {
                const long long value = std::stoll(text);
                if (value >= min && value <= max) return {};
            }
            return "expected a whole number from " + range + ", not \"" + text + "\"";
        },
        range, "WHOLE NUMBER");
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
    const bool top = &parent == &registrar.app();
    const char* only = top ? nullptr : registrar.wanted_in_group(table);
    for (const CommandEntry<Args>& entry : table) {
        if (top && !registrar.wants(entry.name)) continue;
        if (only != nullptr && only != entry.name) continue;
        CLI::App* command = parent.add_subcommand(entry.name, entry.help)->group("Commands");
        if (entry.options != nullptr) entry.options(*command, *args);
        command->callback([&registrar, args, needs = entry.needs, run = entry.run] {
            registrar.select(needs, [args, run](Context& ctx) { run(ctx, *args); });
        });
    }
}

}  // namespace wqx::cli
