/*
 * Runs a role by starting this same executable again, with the role's flag and arguments on its
 * command line and a pipe as its standard output. append_quoted and child_args are the two ends of
 * that command line: what spawn quotes, the child parses back. signal_ready writes one byte that
 * wait_ready polls for in the parent. The parent owns a process handle and a read handle until
 * wait_all or kill_and_reap closes both.
 */
#include <windows.h>

#include <shellapi.h>

#include <array>

#include "child_process_system.h"

namespace wqx::sim::test {

namespace {

// The exit status of a child this process killed.
constexpr DWORD kKilled = 0xDEAD;

HANDLE handle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

std::wstring wide(const std::string& utf8) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), length);
    return out;
}

std::string utf8(const wchar_t* text) {
    // With -1 the count includes the terminator, so the string is made one shorter.
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length > 0 ? length - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
    return out;
}

// One argument as CommandLineToArgvW reads it back: quoted, with the backslashes before
// a quote doubled.
void append_quoted(std::wstring& line, const std::wstring& arg) {
    line += L" \"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are held back until the next character shows what they mean. Before a quote,
        // n of them become 2n + 1, the last one escaping the quote: one backslash and a quote come
        // out as three backslashes and a quote. Before any other character they stay as they are.
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    // Trailing backslashes are doubled, or the last would escape the closing quote; a folder
    // ending in one backslash gets two.
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

std::wstring own_program() {
    std::array<wchar_t, 32768> path{};
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    return {path.data(), length};
}

void release(Child& child) {
    if (child.ready != -1) CloseHandle(handle(child.ready));
    if (child.process != -1) CloseHandle(handle(child.process));
    child = {};
}

}  // namespace

// Parses the wide command line again instead of using argv, whose narrow strings may have lost
// characters outside the code page. Index 2 skips the program and the role's flag, in the order
// spawn wrote them.
Args child_args(int, char**) {
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    Args args;
    for (int i = 2; argv != nullptr && i < count; ++i) args.push_back(utf8(argv[i]));
    LocalFree(argv);
    return args;
}

// The child's standard output is the pipe; nothing else is handed down to it.
Child spawn(const Role& role, const Args& args) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherited, 0)) return {};
    // Both ends were created inheritable; the read end must stay with the parent alone.
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    SetEnvironmentVariableA(kChildVariable, "1");  // handed down; this process checked it at its start
    const std::wstring program = own_program();
    std::wstring line;
    append_quoted(line, program);
    append_quoted(line, wide(role_flag(role)));
    for (const std::string& arg : args) append_quoted(line, wide(arg));
    // CommandLineToArgvW takes leading white space as an empty first argument, which would shift
    // every index in child_args by one.
    line.erase(0, 1);  // the space before the program's name
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = write_end;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &startup, &process);
    // While the parent kept its own write end open, the pipe would never break, and wait_ready
    // could not notice a child that ended early.
    CloseHandle(write_end);
    if (!started) {
        CloseHandle(read_end);
        return {};
    }
    CloseHandle(process.hThread);
    return {reinterpret_cast<std::intptr_t>(process.hProcess), reinterpret_cast<std::intptr_t>(read_end)};
}

void signal_ready() {
    DWORD written = 0;
    if (!WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "r", 1, &written, nullptr) || written != 1) ExitProcess(97);
}

// Polled, so that the wait ends on time; a child that ended closed its end of the pipe.
bool wait_ready(Child& child, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        DWORD waiting = 0;
        if (!PeekNamedPipe(handle(child.ready), nullptr, 0, nullptr, &waiting, nullptr)) return false;
        if (waiting > 0) {
            char byte = 0;
            DWORD read = 0;
            return ReadFile(handle(child.ready), &byte, 1, &read, nullptr) && read == 1;
        }
        Sleep(5);
    }
    return false;
}

bool wait_all(std::vector<Child>& children, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool all_ok = true;
    for (Child& child : children) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        DWORD code = 1;
        // The deadline is shared, so little or nothing may be left for later children. A negative
        // remainder is raised to 0, since as a DWORD it would be a very long wait.
        if (WaitForSingleObject(handle(child.process), static_cast<DWORD>(std::max<long long>(left.count(), 0))) !=
            WAIT_OBJECT_0) {
            kill_and_reap(child);
            all_ok = false;
            // kill_and_reap has already closed the handles.
            continue;
        }
        if (!GetExitCodeProcess(handle(child.process), &code) || code != 0) all_ok = false;
        release(child);
    }
    return all_ok;
}

bool kill_and_reap(Child& child) {
    TerminateProcess(handle(child.process), kKilled);
    DWORD code = 0;
    // Terminating a process that has already ended does not change its exit code, so a child that
    // stopped by itself gives false. The handle is needed for both calls, hence release comes
    // last.
    const bool killed = WaitForSingleObject(handle(child.process), INFINITE) == WAIT_OBJECT_0 &&
                        GetExitCodeProcess(handle(child.process), &code) && code == kKilled;
    release(child);
    return killed;
}

}  // namespace wqx::sim::test
