/*
 * Builds the long help text in one string: CLI11's own help first, then a depth-first walk of the
 * command tree that prints leaf commands under their full path.
 */
#include "help.h"

#include <sstream>

namespace wqx::cli {

namespace {

void describe_command(const CLI::App& command, const std::string& path, const CLI::Formatter& formatter,
                      std::ostringstream& out) {
    // The empty filter asks CLI11 for all declared subcommands; the call without an argument gives
    // those parsed.
    const auto subcommands = command.get_subcommands({});
    if (!subcommands.empty()) {
        for (const CLI::App* sub : subcommands) describe_command(*sub, path + " " + sub->get_name(), formatter, out);
        return;
    }
    out << "\n" << path << "\n  " << command.get_description() << "\n";
    for (const CLI::Option* option : command.get_options()) {
        if (option == command.get_help_ptr()) continue;
        // An option with no flag name is laid out as a positional argument.
        out << formatter.make_option(option, !option->nonpositional());
    }
}

}  // namespace

std::string full_help(const CLI::App& app) {
    std::ostringstream out;
    out << app.help();
    const CLI::Formatter formatter;
    out << "\nEvery command:\n";
    for (const CLI::App* command : app.get_subcommands({})) {
        describe_command(*command, command->get_name(), formatter, out);
    }
    return out.str();
}

}  // namespace wqx::cli
