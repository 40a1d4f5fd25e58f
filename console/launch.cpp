#include "launch.h"
#include "launch_system.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

namespace wqx::console {

namespace {

// The numbers are the tab indexes; -1 marks an unknown name, which ParseArguments turns into an
// error.
int PageNumber(const std::string& name) {
    if (name == "password" || name == "0") return 0;
    if (name == "hidden" || name == "1") return 1;
    if (name == "format" || name == "2") return 2;
    return -1;
}

// A word the shell takes as it is: quoted when it holds anything but plain characters.
std::string ShellWord(const std::string& word) {
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](unsigned char c) {
        return std::isalnum(c) != 0 || std::strchr("/._-+:=@%", c) != nullptr;
    });
    if (plain) return word;
    std::string quoted = "'";
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

LaunchOptions ParseArguments(const std::vector<std::string>& args, const char* bench_variable) {
    LaunchOptions options;
    // Set first, so that a --bench argument overrides the variable.
    if (bench_variable != nullptr) options.bench = bench_variable;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Accepts both --page=2 and --page 2; the second form advances i past the value. Nothing
        // returned means that the argument is not this option, while a missing value sets error
        // and returns an empty string, so the option does not end up in rest.
        auto value = [&](const std::string& name) -> std::optional<std::string> {
            if (arg.rfind(name + "=", 0) == 0) return arg.substr(name.size() + 1);
            if (arg != name) return std::nullopt;
            if (i + 1 < args.size()) return args[++i];
            options.error = name + " needs a value";
            return std::string();
        };
        if (arg == "-h" || arg == "--help") {
            options.help = true;
        } else if (auto bench = value("--bench")) {
            options.bench = *bench;
        } else if (auto page = value("--page")) {
            options.page = PageNumber(*page);
            // A --page without a value also gives -1, and the test on error keeps the more exact
            // message already there.
            if (options.page < 0 && options.error.empty()) options.error = "--page takes password, hidden or format";
        } else {
            options.rest.push_back(arg);
        }
    }
    // Even after an error the page is a valid tab index.
    if (options.page < 0) options.page = 0;
    return options;
}

std::string UsageText() {
    return "usage: quelbrin [--bench DIR] [--page password|hidden|format]\n"
           "  --bench DIR  run on the virtual bench in DIR (or set WQX_BENCH=DIR)\n"
           "  --page NAME  the tab shown first\n";
}

std::string ToolPath(const std::string& console) {
    if (console.empty()) return ToolFileName();
    const std::filesystem::path folder = std::filesystem::path(console).parent_path();
    const std::string name = ToolFileName();
    for (const std::filesystem::path& candidate : {folder / name, folder / ".." / "cli" / name}) {
        std::error_code error;
        const std::filesystem::path found = std::filesystem::canonical(candidate, error);
        if (!error && IsProgram(found)) return found.string();
    }
    return name;
}

std::string NoDisplayText(const std::string& problem, const std::string& bench, const std::string& tool,
                          const std::string& console) {
    static constexpr std::pair<const char*, const char*> kCommands[] = {
        {"drive list (Refresh)", "list"},
        {"remove the device safely", "eject D"},
        {"Password: log in", "login D"},
        {"Password: log out", "logout D"},
        {"Password: change password and hint", "passwd D --hint TEXT"},
        {"Password: clear the password", "passwd D --clear"},
        {"Password: recall the hint", "hint D"},
        {"Password: get the serial number", "serial D"},
        {"Password: read-only on or off", "readonly SERIAL LUN on|off"},
        {"Hidden R/W: read sectors", "hidden read D LBA COUNT FILE"},
        {"Hidden R/W: write sectors", "hidden write D LBA FILE"},
        {"Format: layout and sizes", "mode D"},
        {"Format: repartition", "partition D --mode 0-5 [--public MB] [--security MB] [--cdrom MB] [--hidden MB]"},
        {"Format: update the ISO image", "iso D FILE"},
        {"Format: re-format one partition", "reformat D independent|public|security"},
    };
    // Without a bench the console and the tool work on this machine's own devices.
    const std::string place = bench.empty() ? std::string() : " --bench " + ShellWord(bench);
    const std::string run = ShellWord(tool) + place + " ";
    std::string text = "quelbrin: " + problem +
                       ", so the console cannot open its window.\n"
                       "Start it on a desktop, or under a virtual X server (xvfb-run " +
                       ShellWord(console) + place +
                       ").\n"
                       "What its pages do, from a terminal (D is the drive letter):\n";
    for (const auto& [what, command] : kCommands) {
        std::string line = std::string("  ") + what;
        line.resize(std::max<std::size_t>(line.size() + 1, 40), ' ');
        text += line + run + command + "\n";
    }
    return text;
}

}  // namespace wqx::console
