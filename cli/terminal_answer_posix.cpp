// The question on a POSIX terminal: shown on the controlling terminal, so that it is
// seen when standard error goes to a file.
#include <fcntl.h>
#include <unistd.h>

#include "password_io.h"
#include "terminal_answer.h"

namespace wqx::cli {

bool input_is_terminal() { return ::isatty(STDIN_FILENO) == 1; }

bool error_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

void show_question(std::string_view question) {
    const int terminal = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    write_all(terminal >= 0 ? terminal : STDERR_FILENO, question);
    if (terminal >= 0) ::close(terminal);
}

}  // namespace wqx::cli
