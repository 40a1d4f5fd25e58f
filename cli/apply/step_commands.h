// The tool's commands a recipe step is made of, for one unit: what a worker runs and
// what --dry-run prints. The letters are the device's as they are when the step starts
// (a dry run names the ones a new layout has yet to give as <disk> and <cdrom>).
#pragma once

#include <string>
#include <vector>

#include "apply/recipe.h"

namespace wqx::cli::apply {

struct StepLetters {
    std::string any;    // a letter of the device
    std::string disk;   // its first disk unit
    std::string cdrom;  // its CD-ROM unit
    std::string serial;  // the device's serial when the step starts
};

using CommandLine = std::vector<std::string>;

// The commands of `step`; `serial` is the serial the step writes (serial step only).
std::vector<CommandLine> step_commands(const Step& step, const StepLetters& letters, const std::string& serial);

// A step after which the device shows its change only once it restarted.
bool restarts_device(StepKind kind);

// The command line as a person would type it (words with spaces quoted).
std::string command_text(const CommandLine& args);

}  // namespace wqx::cli::apply
