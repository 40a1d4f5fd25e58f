#include "terminal_answer.h"

#include "password_io.h"

namespace wqx::cli {

std::string ask_terminal(std::string_view question) {
    show_question(question);
    std::string answer;
    int input = 0;  // standard input
    for (char c = 0; next_from_fd(&input, c) && c != '\n';) {
        if (answer.size() < kMaxAnswer) answer += c;
    }
    if (answer.ends_with('\r')) answer.pop_back();
    return answer;
}

}  // namespace wqx::cli
