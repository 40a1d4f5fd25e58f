// Runs the built wqxtool as a child process and collects what it printed.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace wqx::cli::test {

struct ToolResult {
    int status = -1;  // exit status; -1 when the tool did not exit normally
    std::string out;
    std::string err;

    // stdout as JSON; a test failure (and null) when it is not one document.
    nlohmann::json json() const;
};

struct ToolRun {
    std::vector<std::string> args;
    // Added to the test's own. The tool runs its bench on the virtual clock (WQX_CLOCK=virtual)
    // unless this names WQX_CLOCK: the tests do not wait out the library's pauses.
    std::vector<std::pair<std::string, std::string>> env;
    std::string input;        // standard input
    int timeout_seconds = 0;  // killed after it (status -1); 0: none
    std::filesystem::path cwd{};  // the folder the tool starts in; empty: the test's own
};

// `scratch` holds the captured streams while the tool runs.
ToolResult run_tool_process(const ToolRun& run, const std::filesystem::path& scratch);

// One exchange with the tool on a terminal: once it has shown `wait_for`, `type` is typed.
struct TerminalStep {
    std::string wait_for;
    std::string type;
};

struct TerminalResult {
    int status = -1;     // exit status; -1 when the tool did not exit normally
    std::string screen;  // everything it wrote to the terminal, stdout and stderr alike
};

// Whether the tool can be run on a pseudo-terminal here: not on Windows.
#if defined(_WIN32)
inline constexpr bool kPseudoTerminals = false;
#else
inline constexpr bool kPseudoTerminals = true;
#endif

// The tool on a pseudo-terminal of its own (its controlling terminal, stdin, stdout and
// stderr; run.input is not used), driven by `steps`. A step whose text does not show
// within 30 s, or a tool that does not end 30 s after the last step, fails the test and
// is killed.
TerminalResult run_tool_on_terminal(const ToolRun& run, const std::vector<TerminalStep>& steps);

}  // namespace wqx::cli::test
