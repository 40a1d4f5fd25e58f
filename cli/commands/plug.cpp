// Plug management: safe removal and restart of the device behind a letter, a rescan of
// the bus, and hiding a drive letter from the shell.
#include <string>

#include "command.h"
#include "commands/device_letter.h"
#include "commands/groups.h"
#include "commands/mount_guard.h"
#include "errors.h"
#include "parse.h"
#include "wqx/access.h"

namespace wqx::cli {

namespace {

// Shared by the four commands: rescan uses neither field, and state is filled by hide alone.
struct PlugArgs {
    std::string letter;
    std::string state;
};

void letter_option(CLI::App& command, PlugArgs& a) {
    command.add_option("LETTER", a.letter, "drive letter of one of the device's units")->required();
}

// Prints the outcome of one plug operation; a refusal ends with exit status 1.
void report(Context& ctx, bool ok, const std::string& done, const std::string& refused) {
    ctx.out().document({{"ok", ok}});
    ctx.out().line(ok ? done : refused);
    // Comes after the document and the line, so a refusal is still printed in full.
    if (!ok) throw reported_failure(refused);
}

std::string drive(char letter) { return std::string(1, letter) + ":"; }

// A device that goes while a unit is mounted loses what the kernel has not written yet:
// eject and restart refuse it, as the rewriting commands do, unless --unmount.
void run_eject(Context& ctx, const PlugArgs& a) {
    const char letter = unit_letter(a.letter);
    require_unmounted(ctx, letter);
    report(ctx, EjectDiskDevice(letter) != 0, "ejected the device of " + drive(letter),
           "cannot eject the device of " + drive(letter));
}

void run_restart(Context& ctx, const PlugArgs& a) {
    const char letter = unit_letter(a.letter);
    require_unmounted(ctx, letter);
    report(ctx, RestartDevice(letter) != 0, "restarted the device of " + drive(letter),
           "cannot restart the device of " + drive(letter));
}

void run_rescan(Context& ctx, const PlugArgs&) {
    report(ctx, RescanDevices() != 0, "rescanned the devices", "the rescan was refused");
}

void hide_options(CLI::App& command, PlugArgs& a) {
    command.add_option("LETTER", a.letter, "the drive letter (any letter A-Z)")->required();
    command.add_option("STATE", a.state, "on: hide it from the shell; off: show every drive")
        ->required()
        ->check(CLI::IsMember({"on", "off"}));
}

void run_hide(Context& ctx, const PlugArgs& a) {
    // Uses parse_letter where eject and restart use unit_letter, because hide accepts any letter
    // A-Z and not just those of the device's units.
    const char letter = parse_letter(a.letter);
    // The option check lets only "on" and "off" through, so anything else here is "off".
    const bool hide = a.state == "on";
    // The letter is passed for "off" as well, but the message then speaks of every drive, since
    // showing is not limited to one letter.
    report(ctx, HideDriveLetter(letter, hide ? 1 : 0) != 0,
           hide ? drive(letter) + " is hidden from the shell" : "every drive is shown in the shell",
           "cannot change the shell's drive policy (its registry key is missing)");
}

constexpr CommandEntry<PlugArgs> kPlugCommands[] = {
    {"eject", "safe removal of the device behind LETTER (`SafeRemoveDisk`)", Needs::Devices, letter_option, run_eject},
    {"restart", "restart the device behind LETTER: its units go and come back (`RestartDevice`)", Needs::Devices,
     letter_option, run_restart},
    {"rescan", "re-enumerate the bus: removed devices come back (`RescanDevices`)", Needs::Devices, nullptr,
     run_rescan},
    {"hide", "hide LETTER from the shell, or show every drive again (`HideDriveLetter`)", Needs::Devices, hide_options,
     run_hide},
};

}  // namespace

void add_plug_group(Registrar& registrar) { add_commands(registrar, registrar.app(), kPlugCommands); }

}  // namespace wqx::cli
