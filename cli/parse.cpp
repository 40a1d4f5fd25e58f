#include "parse.h"

#include <cctype>
#include <charconv>
#include <string>

#include "errors.h"
#include "wqx/host.h"

namespace wqx::cli {

namespace {

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string hex_text(std::uint64_t value) {
    char buf[17] = {};
    const auto [end, error] = std::to_chars(buf, buf + sizeof buf - 1, value, 16);
    return error == std::errc{} ? "0x" + std::string(buf, end) : std::string{};
}

bool is_letter(std::string_view text) {
    if (text.ends_with('\\')) text.remove_suffix(1);
    if (text.ends_with(':')) text.remove_suffix(1);
    return text.size() == 1 && std::isalpha(static_cast<unsigned char>(text[0]));
}

// A device node ("/dev/sg2", "\\.\D:") or a serial.
bool is_unit_name(std::string_view text) {
    return text.starts_with("serial:") || text.starts_with('/') || text.starts_with('\\');
}

}  // namespace

char parse_letter(std::string_view text) {
    if (!is_letter(text)) {
        throw usage_error("bad drive letter " + quoted(text) + ": expected a letter such as D or D:");
    }
    return static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
}

char parse_unit(std::string_view text, const UnitNameLookup& lookup) {
    if (is_letter(text)) return parse_letter(text);
    if (!is_unit_name(text)) {
        throw usage_error("bad unit " + quoted(text) +
                          ": expected a drive letter (D or D:), a device node (/dev/sdb, /dev/sg2) or serial:TEXT");
    }
    char letter = 0;
    switch (lookup(std::string(text), letter)) {
    case WQX_UNIT_NAME_FOUND:
        return letter;
    case WQX_UNIT_NAME_AMBIGUOUS:
        throw usage_error("the name " + quoted(text) +
                          " fits units of more than one device: name the unit by its letter or node (see `list`)");
    default:
        throw not_found("no unit of the controller is named " + quoted(text) + " (see `list`)");
    }
}

std::uint32_t parse_id(std::string_view text) {
    std::uint32_t id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    // The end check refuses "12x", where from_chars stops after 12 without an error.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
        throw usage_error("bad device id " + quoted(text) + ": expected a number from `bench list`");
    }
    return id;
}

std::uint64_t parse_hex(std::string_view text, std::uint64_t max, std::string_view what) {
    std::string_view digits = text;
    // In base 16 from_chars does not accept a prefix. A bare "0x" leaves no digits and is refused
    // below.
    if (digits.starts_with("0x") || digits.starts_with("0X")) digits.remove_prefix(2);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() || value > max) {
        throw usage_error("bad " + std::string(what) + " " + quoted(text) + ": expected a hexadecimal number up to " +
                          hex_text(max));
    }
    return value;
}

OpcodeSelector parse_opcode(std::string_view text) {
    OpcodeSelector selector;
    const auto colon = text.find(':');
    // Without a colon, substr() takes the whole text. The 0xFF limit keeps the cast from losing
    // bits. "f0:2a" gives op 0xF0 and sub 0x2A; "F0:" fails on its empty sub-code.
    selector.op = static_cast<std::uint8_t>(parse_hex(text.substr(0, colon), 0xFF, "operation code"));
    if (colon != std::string_view::npos) {
        selector.sub = static_cast<std::uint8_t>(parse_hex(text.substr(colon + 1), 0xFF, "sub-code"));
    }
    return selector;
}

}  // namespace wqx::cli
