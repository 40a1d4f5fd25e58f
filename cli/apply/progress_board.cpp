#include "apply/progress_board.h"

#include <ostream>

namespace wqx::cli::apply {

ProgressBoard::ProgressBoard(std::ostream& out, std::ostream& err, Show show) : out_(out), err_(err), show_(show) {}

std::size_t ProgressBoard::add(const std::string& letter) {
    const std::lock_guard lock(mutex_);
    lines_.push_back(letter + ": waiting");
    return lines_.size() - 1;
}

std::string ProgressBoard::line_text(const nlohmann::json& e) {
    std::string text = e.value("unit", "?") + ": " + e.value("serial", "");
    if (e.value("event", "") == "done") {
        text += "  " + e.value("result", "");
        if (e.contains("failed_step")) text += " at " + e.value("failed_step", "") + ": " + e.value("error", "");
        return text;
    }
    const std::string percent = std::to_string(e.value("percent", 0));
    return text + "  " + e.value("step", "") + "  " + std::string(percent.size() < 3 ? 3 - percent.size() : 0, ' ') +
           percent + "%";
}

// Back to the board's first line, then every line again, each cleared first.
void ProgressBoard::redraw() {
    if (drawn_ > 0) err_ << "\x1b[" << drawn_ << "F";
    for (const std::string& line : lines_) err_ << "\x1b[2K" << line << "\n";
    drawn_ = lines_.size();
    err_ << std::flush;
}

void ProgressBoard::update(std::size_t line, const nlohmann::json& event) {
    const std::lock_guard lock(mutex_);
    if (show_ == Show::Nothing) return;
    if (show_ == Show::EventLines) {
        out_ << event.dump() << "\n" << std::flush;
        return;
    }
    if (line < lines_.size()) lines_[line] = line_text(event);
    redraw();
}

}  // namespace wqx::cli::apply
