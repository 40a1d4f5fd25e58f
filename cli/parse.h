// Arguments shared by several commands: drive letters, device ids, hexadecimal values.
// Every parser throws a usage CliError that quotes the bad text.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace wqx::cli {

// "D", "d", "D:" or "D:\" -> 'D'.
char parse_letter(std::string_view text);

// Looks a unit's name up on the host: a WQX_UNIT_NAME_* code, and the letter when found.
using UnitNameLookup = std::function<int(const std::string& name, char& letter)>;
// The letter of the unit `text` names: a drive letter as parse_letter() reads it, or a
// unit's name (a device node such as "/dev/sdb" or "\\.\D:", or "serial:TEXT") found
// by `lookup`. A usage error for other text and for a name units of several devices
// share; NotFound for a name no unit has.
char parse_unit(std::string_view text, const UnitNameLookup& lookup);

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
