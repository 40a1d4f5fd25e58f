#include "app.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

#include "command.h"
#include "commands/groups.h"
#include "context.h"
#include "device_answer.h"
#include "errors.h"
#include "help.h"
#include "output.h"
#include "wqx/host.h"

namespace wqx::cli {

namespace {

std::string version_text() {
    return std::string("wqxtool ") + WQX_VERSION_STRING + " (library " + WQXGetVersion() + ")";
}

void add_global_options(CLI::App& app, GlobalOptions& options) {
    app.add_option("--bench", options.bench, "work on the virtual bench in DIR instead of this machine's devices")
        ->envname("WQX_BENCH")
        ->type_name("DIR");
    app.add_option("--clock", options.clock,
                   "the bench's clock: real (the default) or virtual, where the library's waits cost nothing")
        ->envname("WQX_CLOCK")
        ->check(CLI::IsMember({"real", "virtual"}))
        ->type_name("real|virtual");
    app.add_flag("--json", options.json, "print one JSON document per command (errors as {\"error\": ...})");
    app.add_flag("-q,--quiet", options.quiet, "print only results and errors");
    app.add_flag("--unmount", options.unmount,
                 "unmount the device's mounted units before a command that rewrites or removes them "
                 "(this machine only)");
    app.add_flag("-y,--yes", options.yes,
                 "destroy without asking: the commands that destroy data ask for \"yes\" first when standard "
                 "input is a terminal");
    app.add_option("--wait", options.wait_seconds,
                   "wait at most SECONDS for a device another program is using (default 5)")
        ->type_name("SECONDS")
        ->check(CLI::Range(0.0, 3600.0));
    app.set_version_flag("--version", version_text(), "print the tool's and the library's version and exit");
}

// The command a command line names: its first word after the global options, and the
// word after it. Empty (every command) when something else comes first, such as --help.
NamedCommand named_command(int argc, const char* const argv[]) {
    static constexpr std::string_view kValued[] = {"--bench", "--clock", "--wait"};
    static constexpr std::string_view kFlags[] = {"--json", "-q", "--quiet", "--unmount"};
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (!word.starts_with('-')) {
            const bool sub = i + 1 < argc && !std::string_view(argv[i + 1]).starts_with('-');
            return {std::string(word), sub ? std::string(argv[i + 1]) : std::string()};
        }
        const std::string_view name = word.substr(0, word.find('='));
        const bool valued = std::find(std::begin(kValued), std::end(kValued), name) != std::end(kValued);
        const bool flag = std::find(std::begin(kFlags), std::end(kFlags), word) != std::end(kFlags);
        if (!valued && !flag) return {};
        if (valued && name == word) ++i;  // the value is the next word
    }
    return {};
}

// The global options and the commands the line can select.
void add_commands_for(Registrar& registrar) {
    add_all_groups(registrar);
    if (registrar.found()) return;
    registrar.want_all();
    add_all_groups(registrar);
}

int fail(Output& out, ExitStatus status, const std::string& message) {
    out.error(message);
    return static_cast<int>(status);
}

// A command line the parser refused, or a request for help.
int parse_failure(const CLI::App& app, const CLI::ParseError& e, std::ostream& out, std::ostream& err) {
    if (dynamic_cast<const CLI::CallForHelp*>(&e) != nullptr ||
        dynamic_cast<const CLI::CallForAllHelp*>(&e) != nullptr) {
        // CLI11's help() passes on to the chosen subcommand, so `wqxtool bench --help` describes
        // the bench group, while a bare `--help` gets the full listing.
        out << (app.get_subcommands().empty() ? full_help(app) : app.help());
        return static_cast<int>(ExitStatus::Success);
    }
    if (dynamic_cast<const CLI::CallForVersion*>(&e) != nullptr) {
        out << e.what() << '\n';
        return static_cast<int>(ExitStatus::Success);
    }
    // The flag is asked of the parser because parsing stopped early; a --json already read counts
    // even if its value never reached GlobalOptions.
    const bool json = app.get_option("--json")->count() > 0;
    Output output(json, false, out, err);
    std::string message = e.what();
    // A word that is no command leaves the parser wanting one; name the word instead.
    const auto left_over = app.remaining(true);
    // A missing argument is a RequiredError too, but with no word left over it keeps the parser's
    // own message.
    if (dynamic_cast<const CLI::RequiredError*>(&e) != nullptr && !left_over.empty()) {
        message = "unknown command \"" + left_over.front() + "\"";
    }
    if (!json) message += "\nRun with --help for more information.";
    return fail(output, ExitStatus::Usage, message);
}

// A failure of an operation that ran (exit 1) names what the device answered to the
// command it refused, if one did: in JSON beside "error", in text on stderr after it.
template <class Report>
int operation_failed(Output& output, ExitStatus status, Report report) {
    const auto answer = status == ExitStatus::Failed ? take_device_answer() : std::nullopt;
    if (answer) output.failure_detail("sense", answer->doc);
    report();
    if (answer && !output.json()) output.diagnostic(answer->text);
    return static_cast<int>(status);
}

// A bench file that failed under the library, or a device another program kept busy,
// makes the command fail with its name and cause, whatever the library concluded from
// the failed call (an absent unit, a refused command): what the command printed stays,
// and the failure follows it.
int run_selected(const Selected& selected, const GlobalOptions& options, std::ostream& out, std::ostream& err) {
    Output output(options.json, options.quiet, out, err);
    Context ctx(options, output);
    forget_device_answers();
    try {
        ctx.require(selected.needs);
        selected.action(ctx);
        if (const std::string failure = ctx.library_failure(); !failure.empty()) {
            return operation_failed(output, ExitStatus::Failed, [&] { output.failure_after_result(failure); });
        }
        output.finish();
        return static_cast<int>(ExitStatus::Success);
    } catch (const CliError& e) {
        if (const std::string failure = ctx.library_failure(); !failure.empty()) {
            if (e.reported()) {
                return operation_failed(output, ExitStatus::Failed, [&] { output.failure_after_result(failure); });
            }
            return operation_failed(output, ExitStatus::Failed, [&] { output.error(failure); });
        }
        if (e.reported()) {
            return operation_failed(output, e.status(), [&] { output.reported_failure(e.what()); });
        }
        return operation_failed(output, e.status(), [&] { output.error(e.what()); });
    } catch (const std::exception& e) {
        return operation_failed(output, ExitStatus::Failed, [&] { output.error(e.what()); });
    }
}

// The tool on the command tree for `named`: one branch of it, or all of it when empty.
int run_on_tree(int argc, const char* const argv[], NamedCommand named, std::ostream& out, std::ostream& err) {
    // The common question answered before the command tree is built (the parser would
    // answer it the same way, by an exception).
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        out << version_text() << '\n';
        return static_cast<int>(ExitStatus::Success);
    }
    CLI::App app{"Test tool for the USB disk controller: its library entry points, and a virtual bench.", "wqxtool"};
    app.get_formatter()->label("SUBCOMMAND", "COMMAND");
    app.footer(
        "A unit's LETTER may also be one of its names, which stay when letters shift: its device node (/dev/sdb, "
        "/dev/sg2; on a bench its volume \\\\.\\D:) or serial:TEXT (see `list`).");
    app.fallthrough();
    app.require_subcommand(1);
    GlobalOptions options;
    add_global_options(app, options);
    Registrar registrar(app, std::move(named));
    add_commands_for(registrar);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return parse_failure(app, e, out, err);
    }
    if (!registrar.selected()) return parse_failure(app, CLI::RequiredError("a command"), out, err);
    return run_selected(*registrar.selected(), options, out, err);
}

}  // namespace

int run_tool(int argc, const char* const argv[], std::ostream& out, std::ostream& err) {
    return run_on_tree(argc, argv, named_command(argc, argv), out, err);
}

int run_tool_on_whole_tree(int argc, const char* const argv[], std::ostream& out, std::ostream& err) {
    return run_on_tree(argc, argv, {}, out, err);
}

}  // namespace wqx::cli
