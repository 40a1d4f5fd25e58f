// The bench commands: the operator's hands on the virtual bench.
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "command.h"
#include "confirm.h"
#include "commands/bench_format.h"
#include "commands/groups.h"
#include "errors.h"
#include "parse.h"
#include "size.h"
#include "wqx/bench_frontend.h"

namespace wqx::cli {

namespace {

// The initial values are the options' defaults, and capture_default_str() shows them in the help.
// The optional members tell an option that was left out from one that was given.
struct BenchArgs {
    std::string os = "nt";
    std::string model = "4190";
    std::string capacity = "4G";
    std::optional<std::string> serial;
    std::string signature = "WQX";
    std::string pid = "1000";
    std::string letter;
    std::string id;
    std::string file;
    bool clear = false;
    std::optional<std::string> command;
    std::uint32_t after = 0;
    std::uint32_t count = 1;
};

// The choices of an enumeration, by the names the bench gives them.
template <class T, std::size_t N, class NameOf>
std::string choices(const T (&all)[N], NameOf name_of) {
    // The separator is added only once there is text before it, so names a, b and c give "a|b|c"
    // and a single name stands alone.
    std::string text;
    for (const T value : all) text += (text.empty() ? "" : "|") + std::string(name_of(value));
    return text;
}

// Compares the text exactly, case included, with the names name_of gives. Text that matches none
// ends in a usage error listing every accepted name, built by the same choices() that fills the
// help.
template <class T, std::size_t N, class NameOf>
T parse_choice(const std::string& text, const T (&all)[N], NameOf name_of, const char* what) {
    for (const T value : all) {
        if (name_of(value) == text) return value;
    }
    throw usage_error("bad " + std::string(what) + " \"" + text + "\": expected " + choices(all, name_of));
}

// These three arrays feed both the help and parse_choice, so a value missing here can be neither
// shown nor chosen on the command line.
constexpr sim::OsFamily kOsFamilies[] = {sim::OsFamily::Nt, sim::OsFamily::Vista, sim::OsFamily::Legacy};
constexpr sim::Model kModels[] = {sim::Model::Older, sim::Model::Variant, sim::Model::M4187, sim::Model::M4190,
                                  sim::Model::M4190QT};
constexpr sim::Signature kSignatures[] = {sim::Signature::Upper, sim::Signature::Lower, sim::Signature::Bar};

// The plugged device behind a drive letter or a unit's name; NotFound when no unit has it.
std::pair<sim::BenchDevice, sim::UnitLetter> device_at(Context& ctx, const std::string& text) {
    const char letter = parse_unit(
        text, [&ctx](const std::string& name, char& found) { return ctx.bench().find_unit_name(name, found); });
    auto found = ctx.bench().find_letter(letter);
    if (!found) {
        throw not_found("no unit at drive " + std::string(1, letter) + ": on this bench (see `bench list`)");
    }
    return std::move(*found);
}

// Serves as the whole options function of unplug and replug, and as the first step of export,
// import, trace and fault. The empty type name keeps CLI11 from printing its default type label
// beside LETTER.
void letter_argument(CLI::App& command, BenchArgs& a) {
    command.add_option("LETTER", a.letter, "drive letter of one of the device's units")->required()->type_name("");
}

// ---------------------------------------------------------------------------

void init_options(CLI::App& command, BenchArgs& a) {
    command.add_option("--os", a.os, "the simulated machine's system family (an existing bench keeps its own)")
        ->type_name(choices(kOsFamilies, sim::os_family_name))
        ->capture_default_str();
}

// Works from the directory alone and does not call ctx.bench(), because the bench may not exist
// before this command; its table entry asks for Needs::BenchDir for the same reason.
void run_init(Context& ctx, const BenchArgs& a) {
    const auto os = parse_choice(a.os, kOsFamilies, sim::os_family_name, "system family");
    const auto dir = ctx.bench_dir();
    const auto bench = sim::Bench::init(dir, os);
    // The name is read back from the bench and not taken from --os: an existing bench keeps its
    // own system, and the output must show the one in force.
    const auto os_name = std::string(sim::os_family_name(bench.os()));
    ctx.out().document({{"bench", dir.string()}, {"os", os_name}});
    ctx.out().line("bench " + dir.string() + " ready (system " + os_name + ")");
}

void add_options(CLI::App& command, BenchArgs& a) {
    command.add_option("--model", a.model, "controller model")
        ->type_name(choices(kModels, sim::model_name))
        ->capture_default_str();
    command.add_option("--capacity", a.capacity, "user area: 2048s, 512K, 64M, 4G; a plain number counts sectors")
        ->type_name("SIZE")
        ->capture_default_str();
    // Set through a function so that a.serial stays empty unless the option is given; run_add
    // hands that empty state on to the bench.
    command
        .add_option_function<std::string>(
            "--serial", [&a](const std::string& serial) { a.serial = serial; }, "serial number (default: a unique one)")
        ->type_name("TEXT");
    command.add_option("--signature", a.signature, "identification the device answers with")
        ->type_name(choices(kSignatures, sim::signature_name))
        ->capture_default_str();
    command.add_option("--pid", a.pid, "USB product id")->type_name("HEX")->capture_default_str();
}

// Every argument is parsed and checked before ctx.bench().add(), so a refused value ends the
// command before a device is created.
void run_add(Context& ctx, const BenchArgs& a) {
    sim::AddOptions options;
    options.model = parse_choice(a.model, kModels, sim::model_name, "model");
    // PlainUnit::Sectors makes a bare number count sectors, as the option's help says. Zero and
    // anything above kMaxCapacitySectors are refused next, each with its own message.
    options.capacity_sectors = parse_size(a.capacity, PlainUnit::Sectors);
    if (options.capacity_sectors == 0) throw usage_error("bad size \"" + a.capacity + "\": a device needs sectors");
    if (options.capacity_sectors > sim::kMaxCapacitySectors) {
        throw usage_error("bad size \"" + a.capacity + "\": a device counts its sectors in 32 bits, at most " +
                          std::to_string(sim::kMaxCapacitySectors) + " sectors");
    }
    if (a.serial) {
        // serial_problem gives the reason for a refusal, and an empty text means the serial is
        // acceptable. It is asked only when --serial was given.
        if (const std::string why = sim::serial_problem(*a.serial); !why.empty())
            throw usage_error("bad serial: " + why);
    }
    options.serial = a.serial;
    options.signature = parse_choice(a.signature, kSignatures, sim::signature_name, "signature");
    // The limit 0xFFFF is the largest value of the 16-bit field, which is what lets the cast keep
    // the whole number.
    options.pid = static_cast<std::uint16_t>(parse_hex(a.pid, 0xFFFF, "product id"));
    const auto device = ctx.bench().add(options);
    ctx.out().document(device_json(device));
    ctx.out().line(device_summary(device));
}

void list_options(CLI::App& command, BenchArgs& a) {
    command.add_option("ID", a.id, "only this device (none when the bench has no device ID)")->type_name("");
}

// Every device, or the one asked for: a device that is gone is no error, only an empty
// list, so that a caller looking for its device again learns that it left.
void run_list(Context& ctx, const BenchArgs& a) {
    std::vector<sim::BenchDevice> devices;
    if (a.id.empty()) {
        devices = ctx.bench().devices();
    } else if (auto device = ctx.bench().device(parse_id(a.id))) {
        devices.push_back(std::move(*device));
    }
    auto list = nlohmann::json::array();
    for (const auto& device : devices) list.push_back(device_json(device));
    ctx.out().document({{"devices", list}});
    if (devices.empty() && !a.id.empty()) {
        ctx.out().note("no device " + a.id + " on this bench");
    } else if (devices.empty()) {
        ctx.out().note("no devices: add one with `bench add`");
    } else {
        ctx.out().line(device_table(devices));
    }
}

// The device is fetched before the unplug, and its letters are reported from that earlier state as
// the ones freed. Any unit's letter will do, since the whole device is unplugged by id.
void run_unplug(Context& ctx, const BenchArgs& a) {
    const auto [device, unit] = device_at(ctx, a.letter);
    ctx.bench().unplug(device.id);
    ctx.out().document({{"id", device.id}, {"plugged", false}, {"freed", letters_json(device.letters)}});
    ctx.out().line("device " + std::to_string(device.id) + " unplugged (" + letters_text(device.letters) + " freed)");
}

void remove_options(CLI::App& command, BenchArgs& a) {
    command.add_option("DEVICE", a.id, "drive letter of one of the device's units, or its id from `bench list`")
        ->required()
        ->type_name("LETTER|ID");
}

// The device named by a letter of one of its units or by its id.
sim::BenchDevice named_device(Context& ctx, const std::string& text) {
    // The first character decides: "3" is read as an id, while "D" or an empty text goes to the
    // letter lookup. An id also reaches a device that holds no letter. The cast is needed because
    // std::isdigit is undefined for negative char values.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text.front()))) return device_at(ctx, text).first;
    const auto id = parse_id(text);
    auto device = ctx.bench().device(id);
    if (!device) throw not_found("no device " + std::to_string(id) + " on this bench (see `bench list`)");
    return std::move(*device);
}

// Works on a device whose files are corrupt as on any other: nothing of it is opened.
void run_remove(Context& ctx, const BenchArgs& a) {
    // Taken before discard() so that the id and the letters can still be reported once the device
    // is gone.
    const auto device = named_device(ctx, a.id);
    ctx.bench().discard(device.id);
    ctx.out().document({{"id", device.id}, {"removed", true}, {"freed", letters_json(device.letters)}});
    ctx.out().line("device " + std::to_string(device.id) + " removed from the bench, its folder deleted");
}

void plug_options(CLI::App& command, BenchArgs& a) {
    command.add_option("ID", a.id, "device id, from `bench list`")->required()->type_name("");
}

void show_plugged(Context& ctx, const sim::BenchDevice& device) {
    ctx.out().document(device_json(device));
    ctx.out().line(device_summary(device));
}

// Takes an id because an unplugged device has no drive letter to name it by. The lookup before
// plug() gives an unknown id the same not-found error that named_device gives.
void run_plug(Context& ctx, const BenchArgs& a) {
    const auto id = parse_id(a.id);
    if (!ctx.bench().device(id)) {
        throw not_found("no device " + std::to_string(id) + " on this bench (see `bench list`)");
    }
    show_plugged(ctx, ctx.bench().plug(id));
}

// The device found by letter supplies only the id. What is shown is the device replug() returns,
// because the letters may have changed.
void run_replug(Context& ctx, const BenchArgs& a) {
    const auto [device, unit] = device_at(ctx, a.letter);
    show_plugged(ctx, ctx.bench().replug(device.id));
}

void export_options(CLI::App& command, BenchArgs& a) {
    letter_argument(command, a);
    command.add_option("FILE", a.file, "raw image file to write")->required()->type_name("");
}

void run_export(Context& ctx, const BenchArgs& a) {
    const auto [device, unit] = device_at(ctx, a.letter);
    ctx.bench().export_unit(unit.letter, a.file);
    // The size is taken from the finished file, so the output states what was written. format_size
    // expects sectors, hence the division further down; the JSON document carries bytes.
    const auto bytes = std::filesystem::file_size(a.file);
    ctx.out().document(
        {{"id", device.id}, {"letter", std::string(1, unit.letter)}, {"file", a.file}, {"bytes", bytes}});
    ctx.out().line(std::string(1, unit.letter) + ": written to " + a.file + " (" + format_size(bytes / kSectorBytes) +
                   ")");
}

void import_options(CLI::App& command, BenchArgs& a) {
    letter_argument(command, a);
    command.add_option("IMAGE", a.file, "raw image file to write over the unit from its first sector")
        ->required()
        ->type_name("");
}

void run_import(Context& ctx, const BenchArgs& a) {
    const auto [device, unit] = device_at(ctx, a.letter);
    confirm_destruction(ctx,
                        {unit.letter, std::string(sim::model_name(device.identity.model)), device.identity.serial,
                         device.identity.capacity_sectors},
                        "write " + a.file + " over the unit, DESTROYING what it covers");
    // A refusal (BenchError) names its reason and ends the tool with status 1.
    const std::uint64_t bytes = ctx.bench().import_unit(unit.letter, a.file);
    ctx.out().document(
        {{"id", device.id}, {"letter", std::string(1, unit.letter)}, {"file", a.file}, {"bytes", bytes}});
    ctx.out().line(a.file + " written to " + std::string(1, unit.letter) + ": (" + format_size(bytes / kSectorBytes) +
                   ")");
}

void trace_options(CLI::App& command, BenchArgs& a) {
    letter_argument(command, a);
    command.add_flag("--clear", a.clear, "empty the device's trace instead of showing it");
}

void run_trace(Context& ctx, const BenchArgs& a) {
    const auto [device, unit] = device_at(ctx, a.letter);
    auto& controller = ctx.bench().controller(device.id);
    if (a.clear) {
        controller.clear_trace();
        ctx.out().document({{"id", device.id}, {"cleared", true}});
        ctx.out().note("trace of device " + std::to_string(device.id) + " cleared");
        return;
    }
    auto entries = nlohmann::json::array();
    for (const auto& entry : controller.trace()) {
        entries.push_back(trace_json(entry));
        ctx.out().line(entry.to_text());
    }
    ctx.out().document({{"id", device.id}, {"entries", entries}});
}

void fault_options(CLI::App& command, BenchArgs& a) {
    letter_argument(command, a);
    auto* op = command
                   .add_option_function<std::string>(
                       "--command", [&a](const std::string& text) { a.command = text; },
                       "fail commands with this operation code and sub-code (hex)")
                   ->type_name("OP[:SUB]");
    command.add_option("--after", a.after, "let this many matching commands succeed first")
        ->capture_default_str()
        ->check(WholeNumber(0, UINT32_MAX))
        ->needs(op);
    command.add_option("--count", a.count, "fail this many times (0: always)")
        ->capture_default_str()
        ->check(WholeNumber(0, UINT32_MAX))
        ->needs(op);
    command.add_flag("--clear", a.clear, "remove every fault of the device")->excludes(op);
}

// Makes the requested change, if there is one, and then lists the faults the controller holds.
// With no option neither change applies, and the command is a plain listing.
void run_fault(Context& ctx, const BenchArgs& a) {
    const auto [device, unit] = device_at(ctx, a.letter);
    auto& controller = ctx.bench().controller(device.id);
    if (a.clear) controller.clear_faults();
    if (a.command) {
        const auto selector = parse_opcode(*a.command);
        // For `--command F0:2A --after 3 --count 2` the first three matching commands succeed and
        // the next two fail. Without the other options the defaults 0 and 1 make just the next
        // match fail, and a count of 0 keeps the fault for good.
        controller.add_fault(sim::Fault{selector.op, selector.sub, a.after, a.count});
    }
    // Read back from the controller after the change, so the list includes faults set by earlier
    // calls as well as the new one.
    auto faults = nlohmann::json::array();
    for (const auto& fault : controller.faults()) {
        faults.push_back(fault_json(fault));
        ctx.out().line(fault_text(fault));
    }
    ctx.out().document({{"id", device.id}, {"faults", faults}});
    if (faults.empty()) ctx.out().note("device " + std::to_string(device.id) + " has no faults");
}

constexpr CommandEntry<BenchArgs> kBenchCommands[] = {
    {"init", "create an empty bench (an existing one is kept)", Needs::BenchDir, init_options, run_init},
    {"add", "create a device in its factory layout and plug it; prints its drive letters", Needs::Bench, add_options,
     run_add},
    {"list", "every device (or device ID): id, model, capacity, state, letters, serial", Needs::Bench, list_options,
     run_list},
    {"unplug", "unplug the device of a drive letter", Needs::Bench, letter_argument, run_unplug},
    {"plug", "plug a device in again; prints its new drive letters", Needs::Bench, plug_options, run_plug},
    {"remove", "remove a device from the bench and delete its folder (its flash, configuration and trace)",
     Needs::Bench, remove_options, run_remove},
    {"replug", "unplug and plug: the device re-reads its configuration and closes its security disk", Needs::Bench,
     letter_argument, run_replug},
    {"export", "write a unit's sectors, as the host reads them now, to a raw image file", Needs::Bench, export_options,
     run_export},
    {"import", "write a raw image over a unit from its first sector, as the host would: DESTROYS what the image covers",
     Needs::Bench, import_options, run_import},
    {"trace", "the commands the device received, one line each", Needs::Bench, trace_options, run_trace},
    {"fault", "make chosen commands of a device fail; without options, list its faults", Needs::Bench, fault_options,
     run_fault},
};

}  // namespace

void add_bench_group(Registrar& registrar) {
    CLI::App* group = registrar.add_group("bench", "the virtual bench (needs --bench DIR)");
    if (group == nullptr) return;
    add_commands(registrar, *group->group("Commands"), kBenchCommands);
}

}  // namespace wqx::cli
