// The tool as a Windows child process: CreateProcess with its streams in inheritable
// file handles. Windows has no pseudo-terminal to show the tool a console here.
#include <windows.h>

#include <fstream>

#include <gtest/gtest.h>

#include "tool_process.h"
#include "tool_runner.h"

namespace wqx::cli::test {

namespace {

// One argument as the C runtime's parser reads it back: quoted, with the backslashes
// before a quote (and before the closing quote) doubled.
std::string quoted_argument(const std::string& arg) {
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(2 * backslashes, '\\');
    return out + "\"";
}

std::string command_line(const ToolRun& run) {
    std::string line = quoted_argument(WQXTOOL_PATH);
    for (const std::string& arg : run.args) line += " " + quoted_argument(arg);
    return line;
}

// NAME=VALUE entries, each ended by a zero, the block by another.
std::string environment_block(const ToolRun& run) {
    std::string block;
    for (const std::string& entry : environment(run)) block += entry + '\0';
    return block + '\0';
}

class InheritedFile {
public:
    InheritedFile(const std::filesystem::path& path, bool output) {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        handle_ = ::CreateFileW(path.c_str(), output ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ, &inherit,
                                output ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    ~InheritedFile() {
        if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    }
    InheritedFile(const InheritedFile&) = delete;
    InheritedFile& operator=(const InheritedFile&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// What the tool printed, as text: its streams are in text mode, each line ended by CR LF.
std::string printed_text(const std::filesystem::path& file) {
    std::string text = slurp(file);
    std::string lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lines.push_back(text[i]);
    }
    return lines;
}

// The exit code; -1 when the tool was killed at its time-out.
int wait_for_exit(HANDLE process, int timeout_seconds) {
    const DWORD wait = timeout_seconds > 0 ? static_cast<DWORD>(timeout_seconds) * 1000 : INFINITE;
    if (::WaitForSingleObject(process, wait) != WAIT_OBJECT_0) {
        ::TerminateProcess(process, 1);
        ::WaitForSingleObject(process, INFINITE);
        return -1;
    }
    DWORD code = 0;
    return ::GetExitCodeProcess(process, &code) ? static_cast<int>(code) : -1;
}

}  // namespace

ToolResult run_tool_process(const ToolRun& run, const std::filesystem::path& scratch) {
    const auto in_file = scratch / "stdin.txt", out_file = scratch / "stdout.txt", err_file = scratch / "stderr.txt";
    std::ofstream(in_file, std::ios::binary) << run.input;

    ToolResult result;
    {
        const InheritedFile in(in_file, false), out(out_file, true), err(err_file, true);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in.get();
        startup.hStdOutput = out.get();
        startup.hStdError = err.get();
        std::string line = command_line(run);
        std::string env = environment_block(run);
        const std::string cwd = run.cwd.string();
        PROCESS_INFORMATION process{};
        // Under wine a start can fail with ERROR_INTERNAL_ERROR while the machine is busy
        // (its server is slow to answer the new process): that one is tried again.
        DWORD error = 0;
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (::CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, env.data(),
                                 cwd.empty() ? nullptr : cwd.c_str(), &startup, &process)) {
                error = 0;
                break;
            }
            error = ::GetLastError();
            if (error != ERROR_INTERNAL_ERROR) break;
            ::Sleep(200);
        }
        if (error != 0) {
            ADD_FAILURE() << "cannot start " << WQXTOOL_PATH << " (error " << error << ")";
            return result;
        }
        ::CloseHandle(process.hThread);
        result.status = wait_for_exit(process.hProcess, run.timeout_seconds);
        ::CloseHandle(process.hProcess);
    }
    result.out = printed_text(out_file);
    result.err = printed_text(err_file);
    return result;
}

TerminalResult run_tool_on_terminal(const ToolRun&, const std::vector<TerminalStep>&) {
    ADD_FAILURE() << "no pseudo-terminal on Windows";
    return {};
}

}  // namespace wqx::cli::test
