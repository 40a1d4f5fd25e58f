// A question put to the person at the terminal, for the commands that destroy data:
// asked only when standard input is a terminal, answered by one typed line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace wqx::cli {

// Whether standard input is a terminal (on Windows: a console), so that a person can
// answer.
bool input_is_terminal();
// Whether standard error is a terminal (on Windows: a console), where a progress bar is seen.
bool error_is_terminal();

// Shows `question` where the person sees it, whatever standard error goes to when the
// system allows (each system's own).
void show_question(std::string_view question);

// The longest answer kept.
inline constexpr std::size_t kMaxAnswer = 64;

// Shows `question` and returns the line then typed on standard input, without its line
// end; empty when the input ends first. A longer line is read to its end, so nothing
// typed is left over for the shell, and cut to its first kMaxAnswer characters.
std::string ask_terminal(std::string_view question);

}  // namespace wqx::cli
