// The question on a Windows console: shown on standard error, where the password
// prompt goes too.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "password_io.h"
#include "terminal_answer.h"

namespace wqx::cli {

// _isatty() is true for every character device, NUL included: only a console has a
// console mode.
namespace {

bool is_console(DWORD stream) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(stream), &mode) != 0;
}

}  // namespace

bool input_is_terminal() { return is_console(STD_INPUT_HANDLE); }

bool error_is_terminal() { return is_console(STD_ERROR_HANDLE); }

void show_question(std::string_view question) { write_all(2, question); }

}  // namespace wqx::cli
