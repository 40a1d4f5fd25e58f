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
bool input_is_terminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

void show_question(std::string_view question) { write_all(2, question); }

}  // namespace wqx::cli
