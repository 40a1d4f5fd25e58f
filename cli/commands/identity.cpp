// The identity commands: the serial number, read-only switching of one LUN, and raw
// command blocks.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "commands/locked_record.h"
#include "command.h"
#include "commands/device_letter.h"
#include "commands/groups.h"
#include "errors.h"
#include "wqx/access.h"
#include "wqx/identity.h"

namespace wqx::cli {

namespace {

constexpr std::uint32_t kDefaultRawLength = 512;
constexpr std::size_t kLetterRoom = 26;

struct IdentityArgs {
    std::string letter;
    std::string serial;
    std::string lun;
    std::string state;
    std::string direction;
    std::string cdb;
    std::optional<std::uint32_t> length;
    std::optional<std::string> data;
    std::optional<std::string> out;
    std::optional<std::string> set;
};

void letter_option(CLI::App& command, IdentityArgs& a) {
    command.add_option("LETTER", a.letter, "drive letter of one of the device's units")->required();
}

// ---------------------------------------------------------------------------

std::optional<std::string> serial_of(char letter) {
    char serial[WQX_SERIAL_BUFFER] = {};
    if (GetSerialNumber(serial, letter) == 0) return std::nullopt;
    return std::string(serial, strnlen(serial, sizeof serial));
}

void serial_options(CLI::App& command, IdentityArgs& a) {
    letter_option(command, a);
    command
        .add_option_function<std::string>(
            "--set", [&a](const std::string& t) { a.set = t; },
            "write a new serial number (1 to 30 printable ASCII characters); the device shows it after a re-plug")
        ->type_name("TEXT");
}

void set_serial(Context& ctx, const IdentityArgs& a) {
    require_storable_text(*a.set, WQX_TEXT_SERIAL, "a serial number");
    LockedRecord frame(unit_letter(a.letter));
    if (!frame.opened()) throw not_found("no unit of the controller at drive " + a.letter);
    const int result = WriteSerialNumber(&frame.record(), a.set->c_str(), static_cast<int>(a.set->size()));
    if (result == 0) throw failed("the device refused the new serial number");
    ctx.out().document({{"ok", true}, {"code", result}, {"serial", *a.set}});
    ctx.out().line(*a.set);
    ctx.out().note("the device shows the new serial number after a re-plug");
}

void run_serial(Context& ctx, const IdentityArgs& a) {
    if (a.set) return set_serial(ctx, a);
    const auto serial = serial_of(unit_letter(a.letter));
    if (!serial) throw failed("cannot read the serial number");
    ctx.out().document({{"serial", *serial}});
    ctx.out().line(*serial);
}

// ---------------------------------------------------------------------------

void readonly_options(CLI::App& command, IdentityArgs& a) {
    command.add_option("SERIAL", a.serial, "serial number of the device (see `serial`)")->required();
    command.add_option("LUN", a.lun, "logical unit: 0-7 on older controllers, 0-4 on newer ones")->required();
    command.add_option("STATE", a.state, "on: read-only; off: writable")
        ->required()
        ->check(CLI::IsMember({"on", "off"}));
}

int parse_lun(const std::string& text) {
    int lun = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), lun);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
        throw usage_error("bad LUN \"" + text + "\": expected a number");
    }
    return lun;
}

bool serial_attached(const std::string& serial) {
    char letters[kLetterRoom] = {};
    const int count = GetSysInfo(letters, nullptr, nullptr);
    for (int i = 0; i < count; ++i)
        if (serial_of(letters[i]) == serial) return true;
    return false;
}

void run_readonly(Context& ctx, const IdentityArgs& a) {
    const int lun = parse_lun(a.lun);
    if (a.serial.size() >= WQX_SERIAL_BUFFER) throw usage_error("a serial number has at most 31 characters");
    if (!serial_attached(a.serial)) throw not_found("no attached device has the serial number \"" + a.serial + "\"");
    const bool enable = a.state == "on";
    const int result = enable ? EnableLunReadOnly(a.serial.c_str(), lun) : DisableLunReadOnly(a.serial.c_str(), lun);
    const bool ok = result != 0;
    const std::string message = std::string(enable ? "Enable" : "Disable") + " Lun" + std::to_string(lun) +
                                " Read Only " + (ok ? "Success!" : "Fail!");
    ctx.out().document({{"ok", ok}, {"code", result}, {"message", message}});
    ctx.out().line(message);
    if (!ok) throw reported_failure(message);
}

// ---------------------------------------------------------------------------

void raw_options(CLI::App& command, IdentityArgs& a) {
    letter_option(command, a);
    command.add_option("DIRECTION", a.direction, "in: data from the device; out: data to it")
        ->required()
        ->check(CLI::IsMember({"in", "out"}));
    command.add_option("CDB-HEX", a.cdb, "the command block, up to 16 bytes in hexadecimal (\"f0 02 ...\")")
        ->required();
    command
        .add_option_function<std::uint32_t>(
            "--length", [&a](const std::uint32_t& n) { a.length = n; },
            "bytes of the data phase (in: default 512; out: default the --data file's size)")
        ->type_name("N");
    command
        .add_option_function<std::string>(
            "--data", [&a](const std::string& f) { a.data = f; },
            "out: the bytes to send (padded with zeros to --length)")
        ->type_name("FILE");
    command
        .add_option_function<std::string>(
            "--out", [&a](const std::string& f) { a.out = f; }, "in: write the answer to FILE instead of printing it")
        ->type_name("FILE");
}

// "f0 02", "F0:02", "f002" -> the bytes, at most 16, padded to 16 with zeros. A byte
// never spans a separator: "2 8" is two half bytes, not 0x28.
std::array<std::uint8_t, 16> parse_cdb(const std::string& text) {
    std::string_view rest = text;
    if (rest.starts_with("0x") || rest.starts_with("0X")) rest.remove_prefix(2);
    std::string digits;
    bool whole_bytes = true;
    std::size_t group = 0;
    for (const char c : rest) {
        if (c == ' ' || c == ':' || c == '-' || c == ',') {
            whole_bytes = whole_bytes && group % 2 == 0;
            group = 0;
            continue;
        }
        digits.push_back(c);
        ++group;
    }
    whole_bytes = whole_bytes && group % 2 == 0;
    std::array<std::uint8_t, 16> cdb{};
    const bool fits = !digits.empty() && whole_bytes && digits.size() <= 32;
    for (std::size_t i = 0; fits && i < digits.size(); i += 2) {
        const auto [end, error] = std::from_chars(digits.data() + i, digits.data() + i + 2, cdb[i / 2], 16);
        if (error != std::errc{} || end != digits.data() + i + 2) {
            throw usage_error("bad command block \"" + text + "\": expected hexadecimal bytes");
        }
    }
    if (!fits) throw usage_error("bad command block \"" + text + "\": expected 1 to 16 hexadecimal bytes");
    return cdb;
}

// The largest data phase one command carries on either transport (the pass-through
// and ASPI requests of a USB disk both take 64 KiB).
constexpr std::uint32_t kMaxRawLength = 65536;

std::string raw_length_limit(const std::string& what) {
    return "bad data phase of " + what + " bytes: one command carries at most " + std::to_string(kMaxRawLength);
}

std::vector<std::uint8_t> out_data(const IdentityArgs& a) {
    std::vector<std::uint8_t> data = a.data ? read_input_file(*a.data, kMaxRawLength) : std::vector<std::uint8_t>{};
    if (a.length) data.resize(*a.length, 0);
    if (data.size() > kMaxRawLength) throw usage_error(raw_length_limit(std::to_string(data.size())));
    return data;
}

void show_answer(Context& ctx, const IdentityArgs& a, const std::vector<std::uint8_t>& data) {
    if (a.out) {
        write_output_file(ctx, *a.out, data);
        return;
    }
    const std::string hex = hex_text(data);
    for (std::size_t at = 0; at < hex.size(); at += 32) {
        std::string line;
        for (std::size_t i = at; i < std::min(hex.size(), at + 32); i += 2)
            line += (i == at ? "" : " ") + hex.substr(i, 2);
        ctx.out().line(line);
    }
}

void run_raw(Context& ctx, const IdentityArgs& a) {
    const char letter = unit_letter(a.letter);
    const auto cdb = parse_cdb(a.cdb);
    const bool in = a.direction == "in";
    if (in && a.data) throw usage_error("--data is for DIRECTION out");
    if (!in && a.out) throw usage_error("--out is for DIRECTION in");
    if (a.length && *a.length > kMaxRawLength) throw usage_error(raw_length_limit(std::to_string(*a.length)));
    if (a.out) ctx.check_output(*a.out);
    std::vector<std::uint8_t> data = in ? std::vector<std::uint8_t>(a.length.value_or(kDefaultRawLength)) : out_data(a);
    const auto length = static_cast<std::uint32_t>(data.size());
    const int result = in ? SendDiskCommandIn(data.data(), length, cdb.data(), letter)
                          : SendDiskCommandOut(data.data(), length, cdb.data(), letter);
    if (result == 0) throw failed("the device refused the command");
    nlohmann::json doc{{"ok", true}, {"code", result}, {"bytes", length}};
    if (in && !a.out) doc["hex"] = hex_text(data);
    ctx.out().document(doc);
    if (in) show_answer(ctx, a, data);
}

constexpr CommandEntry<IdentityArgs> kIdentityCommands[] = {
    {"serial", "the device's serial number; --set rewrites it", Needs::Devices, serial_options, run_serial},
    {"readonly", "make one LUN of the device with SERIAL read-only (on) or writable (off)", Needs::Devices,
     readonly_options, run_readonly},
    {"raw", "send one command block with a data phase in or out", Needs::Devices, raw_options, run_raw},
};

}  // namespace

void add_identity_group(Registrar& registrar) { add_commands(registrar, registrar.app(), kIdentityCommands); }

}  // namespace wqx::cli
