// Arguments shared by several commands: drive letters, device ids, hexadecimal values.
// Every parser throws a usage CliError that quotes the bad text.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace wqx::cli {

// "D", "d", "D:" or "D:\" -> 'D'.
char parse_letter(std::string_view text);

// A decimal device id of the bench.
std::uint32_t parse_id(std::string_view text);

// Hexadecimal with an optional 0x: "1000", "0x1E3D".
std::uint64_t parse_hex(std::string_view text, std::uint64_t max, std::string_view what);

// A command selector "OP" or "OP:SUB", both hexadecimal bytes ("F0", "f0:2a", "0xF0:0x2A").
struct OpcodeSelector {
    std::uint8_t op = 0;
    std::optional<std::uint8_t> sub;
};
OpcodeSelector parse_opcode(std::string_view text);

}  // namespace wqx::cli
