// The commands that destroy data ask the person at the terminal first, naming the unit
// they are about to destroy, and go on only on "yes". Without a terminal on standard
// input (a script, a pipe, a recipe's step) and with --yes they ask nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace wqx::cli {

class Context;

// What the question names: the unit's letter and its device's model, serial and size.
struct UnitDescription {
    char letter = 0;
    std::string model;
    std::string serial;
    std::uint64_t sectors = 0;  // the device's capacity; 0 when it cannot be read
};

// The unit at `letter` as the library reads it.
UnitDescription describe_unit(char letter);

// "About to <action>: drive D: (4190QT, serial WQX000000001, 4G)" and the request for "yes".
std::string destruction_question(const UnitDescription& unit, std::string_view action);

// Whether an answer lets the command go on: "yes", in any case, blanks around it allowed.
bool is_yes(std::string_view answer);

// Whether the question is asked: no --yes, and a terminal on standard input.
bool asks_first(const Context& ctx);

// Asks unless --yes was given or standard input is no terminal; a NotConfirmed
// CliError, with nothing done, for any answer but "yes".
void confirm_destruction(const Context& ctx, const UnitDescription& unit, std::string_view action);
// The same for the unit at `letter` (describe_unit), read only when the question is asked.
void confirm_destruction(const Context& ctx, char letter, std::string_view action);

}  // namespace wqx::cli
