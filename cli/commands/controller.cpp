// The further controller commands: the USB strings of the CID block, the reserved
// area's size, the controller's registers and event log, and the device table. Each
// works on a record opened and locked for the letter.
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
#include "wqx/identity.h"

namespace wqx::cli {

namespace {

// The optional texts tell "keep the current string" from "write this one". Register numbers and
// the sector count stay as text here, and the run functions parse them and word the errors.
struct ControllerArgs {
    std::string letter;
    std::optional<std::string> manufacturer, product;
    std::string first, second;
    std::string count;
    std::string file;
    std::optional<int> select;
};

// The record of the letter's unit, opened and locked for the command.
class LetterRecord {
public:
    // The letter is parsed first, then the record is opened. A failure to open becomes a not-found
    // error here, so a command that gets past this line has a usable record.
    explicit LetterRecord(const std::string& text) : frame_(unit_letter(text)) {
        if (!frame_.opened()) throw not_found("no unit of the controller at drive " + text);
    }
    // The pointer refers into frame_, so the LetterRecord must outlive each library call that uses
    // it; the run functions keep it as a local variable for that reason.
    DiskInfo* get() { return &frame_.record(); }

private:
    LockedRecord frame_;
};

void letter_option(CLI::App& command, ControllerArgs& a) {
    command.add_option("LETTER", a.letter, "drive letter of one of the device's units")->required();
}

// A byte in decimal or, with 0x, hexadecimal.
std::uint8_t parse_byte(const std::string& text, const char* what) {
    const bool hex = text.starts_with("0x") || text.starts_with("0X");
    const char* begin = text.data() + (hex ? 2 : 0);
    const char* end = text.data() + text.size();
    unsigned value = 0;
    // The number must use up the whole text: "0x1F" gives 31, while "12x" stops early, "0x" has no
    // digits, "-1" is not accepted for an unsigned value and "256" is over a byte. A leading zero
    // does not mean octal, so "010" is 10.
    const auto [stop, error] = std::from_chars(begin, end, value, hex ? 16 : 10);
    if (begin == end || error != std::errc{} || stop != end || value > 0xFF)
        throw usage_error(std::string("bad ") + what + " \"" + text + "\": expected a byte (0-255 or 0x00-0xFF)");
    return static_cast<std::uint8_t>(value);
}

// ---------------------------------------------------------------------------

void strings_options(CLI::App& command, ControllerArgs& a) {
    letter_option(command, a);
    command
        .add_option_function<std::string>(
            "--manufacturer", [&a](const std::string& t) { a.manufacturer = t; },
            "new manufacturer text (1 to 20 printable ASCII characters)")
        ->type_name("TEXT");
    command
        .add_option_function<std::string>(
            "--product", [&a](const std::string& t) { a.product = t; }, "new product text (1 to 20 printable ASCII characters)")
        ->type_name("TEXT");
}

void run_strings(Context& ctx, const ControllerArgs& a) {
    LetterRecord record(a.letter);
    char manufacturer[WQX_DESCRIPTOR_TEXT_BUFFER] = {}, product[WQX_DESCRIPTOR_TEXT_BUFFER] = {};
    if (ReadUsbStrings(record.get(), manufacturer, product) == 0) throw failed("cannot read the USB strings");
    const bool write = a.manufacturer || a.product;
    const std::string vendor = a.manufacturer.value_or(manufacturer), name = a.product.value_or(product);
    if (a.manufacturer) require_storable_text(*a.manufacturer, WQX_TEXT_USB_STRING, "a USB string");
    if (a.product) require_storable_text(*a.product, WQX_TEXT_USB_STRING, "a USB string");
    if (write && WriteUsbStrings(record.get(), vendor.c_str(), name.c_str()) == 0)
        throw failed("the device refused the new USB strings");
    nlohmann::json doc{{"manufacturer", vendor}, {"product", name}};
    if (write) doc["ok"] = true;
    ctx.out().document(doc);
    ctx.out().line("manufacturer: " + vendor);
    ctx.out().line("product: " + name);
    if (write) ctx.out().note("the device shows the new strings after a re-plug");
}

// ---------------------------------------------------------------------------

void run_reserved_size(Context& ctx, const ControllerArgs& a) {
    LetterRecord record(a.letter);
    std::uint32_t bytes = 0;
    if (GetReservedBytes(record.get(), &bytes) == 0) throw failed("cannot read the reserved area's size");
    // The sector count is derived from the byte count and rounds down to whole sectors.
    ctx.out().document({{"bytes", bytes}, {"sectors", bytes / WQX_SECTOR_SIZE}});
    ctx.out().line(std::to_string(bytes) + " bytes (" + std::to_string(bytes / WQX_SECTOR_SIZE) + " sectors)");
}

// ---------------------------------------------------------------------------

void byte_options(CLI::App& command, ControllerArgs& a) {
    letter_option(command, a);
    command.add_option("PARAM", a.first, "the register to read (0-255 or 0x00-0xFF)")->required();
}

void run_byte(Context& ctx, const ControllerArgs& a) {
    // Parsed before the record is opened, so a malformed number is a usage error that never
    // touches the device.
    const std::uint8_t param = parse_byte(a.first, "PARAM");
    LetterRecord record(a.letter);
    std::uint8_t value = 0;
    if (ReadControllerByte(record.get(), param, &value) == 0) throw failed("the device refused the command");
    // Both values are 8-bit integers, which the JSON library and std::to_string treat as numbers:
    // 65 is shown as 65 and not as the letter A.
    ctx.out().document({{"param", param}, {"value", value}});
    ctx.out().line(std::to_string(value));
}

void pair_options(CLI::App& command, ControllerArgs& a) {
    letter_option(command, a);
    command.add_option("A", a.first, "the register to set")->required();
    command.add_option("B", a.second, "its new value")->required();
}

void run_pair(Context& ctx, const ControllerArgs& a) {
    const std::uint8_t first = parse_byte(a.first, "A"), second = parse_byte(a.second, "B");
    LetterRecord record(a.letter);
    // Zero means refusal; any other result is passed on unchanged as "code" in the document.
    const int result = SetControllerPair(record.get(), first, second);
    if (result == 0) throw failed("the device refused the command");
    ctx.out().document({{"ok", true}, {"code", result}});
}

void sectors_options(CLI::App& command, ControllerArgs& a) {
    letter_option(command, a);
    command.add_option("COUNT", a.count, "sectors of the event log to read (1 to 128)")->required();
    command.add_option("FILE", a.file, "file to write them to")->required();
}

void run_sectors(Context& ctx, const ControllerArgs& a) {
    ctx.check_output(a.file);
    const std::uint32_t count = parse_sectors(a.count, "count");
    if (count == 0 || count > 128) throw usage_error("COUNT is 1 to 128 sectors");
    LetterRecord record(a.letter);
    std::vector<std::uint8_t> data(std::size_t{count} * WQX_SECTOR_SIZE);
    if (ReadControllerSectors(record.get(), data.data(), static_cast<std::uint32_t>(data.size())) == 0)
        throw failed("the device refused the command");
    write_output_file(ctx, a.file, data);
    ctx.out().document({{"ok", true}, {"count", count}, {"file", a.file}});
    ctx.out().line("read " + std::to_string(count) + " sectors into " + a.file);
}

// ---------------------------------------------------------------------------

void devices_options(CLI::App& command, ControllerArgs& a) {
    command
        .add_option_function<int>(
            "--select", [&a](const int& n) { a.select = n; }, "select table entry N")
        ->type_name("N")
        ->check(WholeNumber(0, WQX_DEVICE_TABLE_SIZE - 1));
}

void run_devices(Context& ctx, const ControllerArgs& a) {
    const int count = RefreshDeviceTable();
    // Reading an entry means selecting it; the selection ends where the caller put it.
    nlohmann::json entries = nlohmann::json::array();
    // The library reports the letter of the selected entry only, so the loop moves the selection
    // through the table as it reads.
    for (int i = 0; i < count; ++i) {
        SelectDevice(i);
        const char letter = GetSelectedDriveLetter();
        entries.push_back({{"index", i}, {"letter", std::string(1, letter)}});
        ctx.out().line(std::to_string(i) + ": " + std::string(1, letter) + ":");
    }
    // Has to follow the loop, which leaves the last entry selected. Without --select the selection
    // ends at entry 0, even when the table is empty.
    SelectDevice(a.select.value_or(0));
    const char selected = GetSelectedDriveLetter();
    nlohmann::json doc{{"count", count}, {"devices", entries}};
    doc["selected"] = a.select.value_or(0);
    // A letter of 0 means the selection has no drive; it becomes an empty string here, since a
    // one-character string would hold a zero byte. The text line below leaves the letter out in
    // the same case.
    doc["selected_letter"] = selected != 0 ? std::string(1, selected) : std::string();
    ctx.out().document(doc);
    if (a.select)
        ctx.out().line("selected " + std::to_string(*a.select) +
                       (selected != 0 ? std::string(": ") + selected + ":" : ""));
}

// These commands sit directly under the tool, as in `wqxtool strings D`. reserved-size needs only
// the letter, so letter_option is its whole options function.
constexpr CommandEntry<ControllerArgs> kControllerCommands[] = {
    {"strings", "the CID block's manufacturer and product texts; rewrites them with the options", Needs::Devices,
     strings_options, run_strings},
    {"reserved-size", "the reserved area's size as the configuration blocks give it", Needs::Devices, letter_option,
     run_reserved_size},
    {"devices", "refresh the library's device table and list it; --select N selects an entry", Needs::Devices,
     devices_options, run_devices},
};

// Kept as a separate table because its commands belong under `wqxtool controller`, as in `wqxtool
// controller byte D 0x10`.
constexpr CommandEntry<ControllerArgs> kRegisterCommands[] = {
    {"byte", "read one controller register", Needs::Devices, byte_options, run_byte},
    {"pair", "set controller register A to B", Needs::Devices, pair_options, run_pair},
    {"sectors", "read sectors of the controller's event log into a file", Needs::Devices, sectors_options, run_sectors},
};

}  // namespace

void add_controller_group(Registrar& registrar) {
    add_commands(registrar, registrar.app(), kControllerCommands);
    CLI::App* group = registrar.add_group("controller", "the controller's registers and event log");
    if (group != nullptr) add_commands(registrar, *group, kRegisterCommands);
}

}  // namespace wqx::cli
