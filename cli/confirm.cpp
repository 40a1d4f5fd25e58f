#include "confirm.h"

#include <cctype>
#include <cstring>

#include "context.h"
#include "errors.h"
#include "inner_call.h"
#include "size.h"
#include "terminal_answer.h"
#include "wqx/access.h"
#include "wqx/partition.h"

namespace wqx::cli {

namespace {

std::string letter_text(char letter) { return std::string("drive ") + letter + ":"; }

}  // namespace

UnitDescription describe_unit(char letter) {
    UnitDescription unit;
    unit.letter = letter;
    WqxDiskIdentity identity{};
    if (GetDiskIdentity(letter, &identity) != 0) {
        unit.model.assign(identity.Model, strnlen(identity.Model, sizeof identity.Model));
        unit.serial.assign(identity.Serial, strnlen(identity.Serial, sizeof identity.Serial));
    }
    std::uint32_t total = 0;
    GetDiskCurrentMode(&total, nullptr, nullptr, nullptr, nullptr, nullptr, letter);
    unit.sectors = total;
    return unit;
}

std::string destruction_question(const UnitDescription& unit, std::string_view action) {
    const std::string model = unit.model.empty() ? "unnamed model" : unit.model;
    const std::string serial = unit.serial.empty() ? "no serial" : "serial " + unit.serial;
    const std::string size = unit.sectors == 0 ? "size unknown" : format_size(unit.sectors);
    return "About to " + std::string(action) + ": " + letter_text(unit.letter) + " (" + model + ", " + serial + ", " +
           size + ")\nType \"yes\" to go on: ";
}

bool asks_first(const Context& ctx) { return !ctx.options().yes && stdin_is_terminal(); }

bool is_yes(std::string_view answer) {
    while (!answer.empty() && std::isspace(static_cast<unsigned char>(answer.front()))) answer.remove_prefix(1);
    while (!answer.empty() && std::isspace(static_cast<unsigned char>(answer.back()))) answer.remove_suffix(1);
    if (answer.size() != 3) return false;
    for (std::size_t i = 0; i < 3; ++i) {
        if (std::tolower(static_cast<unsigned char>(answer[i])) != "yes"[i]) return false;
    }
    return true;
}

void confirm_destruction(const Context& ctx, const UnitDescription& unit, std::string_view action) {
    if (!asks_first(ctx)) return;
    if (!is_yes(ask_terminal(destruction_question(unit, action)))) {
        throw not_confirmed("not confirmed: nothing was done to " + letter_text(unit.letter));
    }
}

void confirm_destruction(const Context& ctx, char letter, std::string_view action) {
    if (asks_first(ctx)) confirm_destruction(ctx, describe_unit(letter), action);
}

}  // namespace wqx::cli
