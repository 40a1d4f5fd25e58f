/*
 * Turns argument text into letters, ids and bytes, refusing text that is not consumed to its last
 * character. Numbers go through std::from_chars, which skips no spaces and takes no sign for
 * unsigned types; parse_opcode() uses parse_hex() for both halves.
 */
#include "parse.h"

#include <cctype>
#include <charconv>
#include <string>

#include "errors.h"

namespace wqx::cli {

namespace {

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string hex_text(std::uint64_t value) {
    char buf[17] = {};
    const auto [end, error] = std::to_chars(buf, buf + sizeof buf - 1, value, 16);
    return error == std::errc{} ? "0x" + std::string(buf, end) : std::string{};
}

}  // namespace

char parse_letter(std::string_view text) {
    std::string_view rest = text;
    // The backslash goes before the colon: "D:\" becomes "D:" and then "D".
    if (rest.ends_with('\\')) rest.remove_suffix(1);
    if (rest.ends_with(':')) rest.remove_suffix(1);
    if (rest.size() != 1 || !std::isalpha(static_cast<unsigned char>(rest[0]))) {
        throw usage_error("bad drive letter " + quoted(text) + ": expected a letter such as D or D:");
    }
    return static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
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
