// `apply`: one recipe to every selected unit at once, a worker each, with a report.
// The workers call the tool's own commands in process (cli/apply/tool_call.h), each with
// its output kept apart, so every step checks and refuses exactly as the command does; what would refuse before a command starts
// (a mounted unit, a unit of the wrong kind, a password too long) is checked here before
// the unit starts.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "apply/tool_call.h"
#include "apply/device_view.h"
#include "apply/progress_board.h"
#include "apply/recipe.h"
#include "apply/report.h"
#include "apply/selection.h"
#include "apply/serial_counter.h"
#include "apply/serial_pattern.h"
#include "apply/station.h"
#include "apply/step_commands.h"
#include "apply/unit_worker.h"
#include "command.h"
#include "commands/groups.h"
#include "commands/mount_guard.h"
#include "errors.h"
#include "password.h"
#include "wqx/security.h"

namespace wqx::cli {

namespace {

using namespace apply;

struct ApplyArgs {
    std::string recipe;
    std::string units;
    bool all = false;
    unsigned parallel = 0;
    std::string report;
    bool dry_run = false;
    std::string password_file;
    bool password_stdin = false;
    bool watch = false;
};

// Raised by SIGINT or SIGTERM while a station runs.
std::atomic<bool> stop_station{false};
extern "C" void stop_on_signal(int) { stop_station.store(true); }

void apply_options(CLI::App& command, ApplyArgs& a) {
    command.add_option("RECIPE", a.recipe, "the recipe file (JSON; docs/recipes.md)")->required();
    auto* units = command.add_option("--units", a.units, "the units to apply it to: drive letters, one per device");
    command.add_flag("--all", a.all, "every unit the recipe's filter matches")->excludes(units);
    command.add_option("--parallel", a.parallel, "at most N units at a time (default: all of them)")
        ->check(WholeNumber(1, 64));
    command.add_option("--report", a.report, "the report (JSON Lines, appended to; default RECIPE.report.jsonl)");
    command.add_flag("--dry-run", a.dry_run, "print the commands each unit would get, and change nothing");
    auto* file = command.add_option("--password-file", a.password_file, "the password step's password: FILE's first line");
    add_password_stdin_option(command, a.password_stdin);
    file->excludes(command.get_option("--password-stdin"));
    command
        .add_flag("--watch", a.watch,
                  "station mode: apply the recipe to each matching unit as it is plugged in, until interrupted")
        ->excludes(units)
        ->excludes(command.get_option("--dry-run"));
}

ToolOptions tool_options(const GlobalOptions& g) {
    ToolOptions tool;
    if (!g.bench.empty()) {
        tool.bench = true;
        tool.globals = {"--bench", std::filesystem::absolute(g.bench).string()};
    }
    tool.globals.insert(tool.globals.end(), {"--wait", std::to_string(g.wait_seconds)});
    if (g.unmount) tool.globals.push_back("--unmount");
    return tool;
}

std::string wanted_letters(const ApplyArgs& a, const Recipe& recipe) {
    std::string letters = a.units.empty() ? recipe.units.letters : a.units;
    for (char& c : letters) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (letters.empty() && !a.all && !a.watch) throw usage_error("say which units: --units LETTERS, --all, or units.letters in the recipe");
    return letters;
}

std::vector<DeviceView> select_units(const ToolOptions& tool, const Recipe& recipe, const std::string& letters) {
    const ChildResult listed = call_tool(tool.command({"list"}));
    if (listed.status != 0) throw CliError(static_cast<ExitStatus>(listed.status == 3 ? 3 : 1), listed.failure());
    std::vector<DeviceView> chosen;
    for (const DeviceView& d : devices_of(listed.document()))
        if (matches(recipe.units, tool, d, letters)) chosen.push_back(d);
    note_bench_ids(tool, chosen);
    if (chosen.empty()) throw not_found("no unit matches the recipe and the units asked for");
    for (std::size_t i = 1; i < chosen.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (chosen[i].serial == chosen[j].serial)
                throw failed("two units have the serial " + chosen[i].serial +
                             ": a unit is found again by its serial, so they cannot be told apart");
    return chosen;
}

// The password step's password, read once before any unit starts, and refused as
// `secure` refuses it when the device could not hold it.
std::optional<Secret> read_password(const ApplyArgs& a, const Recipe& recipe) {
    if (!recipe.has(StepKind::Password)) {
        if (a.password_stdin || !a.password_file.empty()) throw usage_error("the recipe has no password step");
        return std::nullopt;
    }
    std::optional<Secret> password;
    if (!a.password_file.empty()) {
        std::ifstream in(a.password_file);
        if (!in) throw usage_error("cannot read the password file " + a.password_file);
        password = PasswordReader::from_stream(in).read("");
    } else if (a.password_stdin) {
        password = PasswordReader::from_stream(std::cin).read("");
    } else {
        throw usage_error("the recipe's password step reads its password from --password-file FILE or --password-stdin");
    }
    if (password->size() > WQX_PASSWORD_MAX || password->empty())
        throw usage_error("a password holds 1 to " + std::to_string(WQX_PASSWORD_MAX) + " bytes");
    return password;
}

bool is_disk_step(StepKind k) { return k == StepKind::Format || k == StepKind::FsPut || k == StepKind::ZonePut; }

// The refusal the step's command would give on the unit's current layout; a step after
// a partition step meets a layout that is not there yet, and is checked when it runs.
std::string layout_refusal(const Recipe& recipe, const DeviceView& d) {
    for (const Step& s : recipe.steps) {
        if (s.kind == StepKind::Partition) return {};
        if (is_disk_step(s.kind) && d.disk_letter() == 0)
            return "drive " + std::string(1, d.first_letter()) +
                   ": a CD-ROM unit holds an image; only disk units are formatted (step " + s.name + ")";
        if (s.kind == StepKind::Iso && d.cdrom_letter() == 0)
            return "drive " + std::string(1, d.first_letter()) + ": is not a CD-ROM unit of the controller; " +
                   "`wqxtool list` shows each unit's type";
    }
    return {};
}

std::string refusal_of(Context& ctx, const Recipe& recipe, const DeviceView& d) {
    try {
        for (const UnitView& u : d.units) require_unmounted(ctx, u.letter);
    } catch (const CliError& e) {
        return e.what();
    }
    return layout_refusal(recipe, d);
}

// The events go to the report in any case; stdout holds only the document with --json.
ProgressBoard::Show progress_shown(Context& ctx) {
    if (ctx.out().json()) return ProgressBoard::Show::Nothing;
    if (!ctx.out().quiet() && ::isatty(STDERR_FILENO) == 1) return ProgressBoard::Show::Board;
    return ProgressBoard::Show::EventLines;
}

void dry_run(Context& ctx, const Recipe& recipe, const std::vector<DeviceView>& units) {
    nlohmann::json doc = nlohmann::json::array();
    for (const DeviceView& d : units) {
        StepLetters l{std::string(1, d.first_letter()), d.disk_letter() ? std::string(1, d.disk_letter()) : "<disk>",
                      d.cdrom_letter() ? std::string(1, d.cdrom_letter()) : "<cdrom>", d.serial};
        nlohmann::json commands = nlohmann::json::array();
        for (const Step& s : recipe.steps) {
            for (const CommandLine& c : step_commands(s, l, "<serial>")) commands.push_back(command_text(c));
            if (s.kind == StepKind::Partition) l = {"<unit>", "<disk>", "<cdrom>", l.serial};
            if (s.kind == StepKind::Serial) l.serial = "<serial>";
        }
        ctx.out().line(std::string(1, d.first_letter()) + ": " + d.serial);
        for (const auto& c : commands) ctx.out().line("  " + c.get<std::string>());
        doc.push_back({{"unit", std::string(1, d.first_letter())}, {"serial", d.serial}, {"commands", commands}});
    }
    ctx.out().document({{"dry_run", true}, {"units", doc}});
}

std::vector<UnitResult> run_workers(RunShared& shared, const std::vector<DeviceView>& units,
                                    const std::vector<std::string>& refusals, unsigned parallel) {
    std::vector<std::size_t> lines;
    for (const DeviceView& d : units) lines.push_back(shared.board.add(std::string(1, d.first_letter())));
    std::vector<UnitResult> results(units.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < units.size(); i = next++) results[i] = run_unit(shared, units[i], lines[i], refusals[i]);
    };
    std::vector<std::thread> workers;
    const std::size_t count = parallel == 0 ? units.size() : std::min<std::size_t>(parallel, units.size());
    for (std::size_t i = 0; i < count; ++i) workers.emplace_back(work);
    for (std::thread& t : workers) t.join();
    return results;
}

void summarise(Context& ctx, const std::vector<DeviceView>& units, const std::vector<UnitResult>& results,
               const Report& report) {
    if (units.empty()) {
        ctx.out().document({{"ok", true}, {"units", nlohmann::json::array()}, {"passed", 0}, {"failed", 0},
                            {"report", report.file().string()}});
        return;
    }
    std::size_t passed = 0;
    nlohmann::json doc = nlohmann::json::array();
    for (std::size_t i = 0; i < units.size(); ++i) {
        const std::string verdict = results[i].skipped ? "skipped" : results[i].passed ? "passed" : "failed";
        passed += results[i].passed ? 1 : 0;
        ctx.out().line(std::string(1, units[i].first_letter()) + " " + results[i].serial + ": " + verdict);
        doc.push_back({{"unit", std::string(1, units[i].first_letter())}, {"serial", results[i].serial}, {"result", verdict}});
    }
    ctx.out().document({{"ok", passed == units.size()}, {"units", doc}, {"passed", passed},
                        {"failed", units.size() - passed}, {"report", report.file().string()}});
    if (passed != units.size())
        throw reported_failure(std::to_string(units.size() - passed) + " of " + std::to_string(units.size()) +
                               " units failed; the report " + report.file().string() + " says where");
}

void watch(Context& ctx, const Recipe& recipe, RunShared& shared, const Report& report) {
    stop_station.store(false);
    std::signal(SIGINT, stop_on_signal);
    std::signal(SIGTERM, stop_on_signal);
    const std::vector<StationUnit> ran = run_station(
        shared, [&](const DeviceView& d) { return matches(recipe.units, shared.tool, d, {}); },
        [&](const DeviceView& d) { return refusal_of(ctx, recipe, d); }, stop_station);
    std::vector<DeviceView> units;
    std::vector<UnitResult> results;
    for (const StationUnit& u : ran) {
        units.push_back(u.device);
        results.push_back(u.result);
    }
    summarise(ctx, units, results, report);
}

void run_apply(Context& ctx, const ApplyArgs& a) {
    std::signal(SIGPIPE, SIG_IGN);  // a validator that stops reading its input fails as itself
    // The units' commands run in this process and share the bench held open here.
    if (!ctx.options().bench.empty()) ctx.bench();
    const Recipe recipe = load_recipe(a.recipe);
    const ToolOptions tool = tool_options(ctx.options());
    const std::string letters = wanted_letters(a, recipe);
    const std::vector<DeviceView> units = a.watch ? std::vector<DeviceView>{} : select_units(tool, recipe, letters);
    if (a.dry_run) return dry_run(ctx, recipe, units);
    const std::optional<Secret> password = read_password(a, recipe);
    Report report(a.report.empty() ? a.recipe + ".report.jsonl" : a.report);
    const Step* serial = recipe.find(StepKind::Serial);
    const std::optional<SerialCounter> counter =
        serial != nullptr ? std::optional<SerialCounter>(std::in_place, a.recipe, recipe.serial_start) : std::nullopt;
    ProgressBoard board(ctx.out().stream(), ctx.out().err(), progress_shown(ctx));
    RunShared shared{recipe, tool, counter ? &*counter : nullptr, report, board, password ? &*password : nullptr,
                     today_text(), nullptr};
    if (a.watch) return watch(ctx, recipe, shared, report);
    std::vector<std::string> refusals;
    for (const DeviceView& d : units) refusals.push_back(refusal_of(ctx, recipe, d));
    const std::vector<UnitResult> results = run_workers(shared, units, refusals, a.parallel);
    summarise(ctx, units, results, report);
}

constexpr CommandEntry<ApplyArgs> kApplyCommands[] = {
    {"apply", "apply a recipe to every selected unit in parallel, with a report (docs/recipes.md)", Needs::Devices,
     apply_options, run_apply},
};

}  // namespace

void add_apply_group(Registrar& registrar) { add_commands(registrar, registrar.app(), kApplyCommands); }

}  // namespace wqx::cli
