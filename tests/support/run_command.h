// Runs an external checker (fsck.fat, mtools, sfdisk, xorriso) through the shell and
// collects its exit status and everything it printed.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace wqx::testsupport {

struct ToolOutcome {
    int status = -1;     // -1 when the command could not run or did not exit normally
    std::string output;  // stdout, and stderr with it unless the command sends it elsewhere
};

// With `merge_stderr` false the command's own redirections decide where stderr goes.
inline ToolOutcome RunTool(const std::string& command, bool merge_stderr = true) {
    ToolOutcome o;
    FILE* pipe = ::popen((merge_stderr ? command + " 2>&1" : command).c_str(), "r");
    if (pipe == nullptr) return o;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) o.output.append(chunk, n);
    const int status = ::pclose(pipe);
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return o;
}

// A path as one shell word (the tests' temporary paths hold no quote).
inline std::string Quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

}  // namespace wqx::testsupport
