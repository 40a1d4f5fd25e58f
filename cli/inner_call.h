// A command the tool runs inside itself, on a thread of its own (a recipe's step for one
// unit), as a program of its own would run: its standard input is a text, it has no
// terminal to ask or draw on, and it runs on the host the calling command chose, which
// stays installed for the other threads when it ends, with its device wait (the
// library's setting is one for the process: the caller gives its calls its own --wait). What it prints goes to the streams
// its caller gave run_tool(), so units running at once never share a line.
#pragma once

#include <istream>

namespace wqx::cli {

class Output;

class InnerCall {
public:
    // Makes the calling thread's commands inner calls reading `input`, until it goes.
    explicit InnerCall(std::istream& input);
    ~InnerCall();
    InnerCall(const InnerCall&) = delete;
    InnerCall& operator=(const InnerCall&) = delete;

    // The calling thread's inner call; null in the program's own command.
    static InnerCall* current();

    std::istream& input() { return input_; }
    // The output of the command running in the call (its diagnostics go there).
    Output* output = nullptr;

private:
    std::istream& input_;
    InnerCall* outer_;
};

// Where the running command reads standard input: its inner call's text or std::cin.
std::istream& command_input();
// Whether a person can answer on standard input / see a progress bar on standard error;
// never in an inner call.
bool stdin_is_terminal();
bool stderr_is_terminal();

}  // namespace wqx::cli
