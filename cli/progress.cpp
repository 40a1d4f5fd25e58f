#include "progress.h"

#include <algorithm>
#include <ostream>
#include <utility>

#include "inner_call.h"
#include "output.h"

namespace wqx::cli {

std::string render_progress(std::string_view label, std::uint64_t done, std::uint64_t total, std::size_t width) {
    // Clamping done to total keeps filled within width; otherwise width - filled would wrap
    // around. For 50 of 200 at width 30, 7.5 cells truncate to 7 and the line shows 25%.
    const double fraction = total == 0 ? 1.0 : static_cast<double>(std::min(done, total)) / static_cast<double>(total);
    const auto filled = static_cast<std::size_t>(fraction * static_cast<double>(width));
    const auto percent = static_cast<unsigned>(fraction * 100.0);
    std::string line(label);
    line += " [";
    line.append(filled, '#');
    line.append(width - filled, '-');
    line += "] ";
    const std::string number = std::to_string(percent);
    // Padding to three digits keeps the line length constant, so a redraw covers the old text.
    line.append(3 - number.size(), ' ');
    return line + number + "%";
}

ProgressBar::ProgressBar(std::ostream& out, bool enabled, std::string label)
    : out_(&out), enabled_(enabled), label_(std::move(label)) {}

ProgressBar ProgressBar::on_stderr(Output& output, std::string label) {
    return ProgressBar(output.err(), !output.quiet() && stderr_is_terminal(), std::move(label));
}

// The source is disabled, so its destructor does not end the line the new bar still draws on.
ProgressBar::ProgressBar(ProgressBar&& other) noexcept
    : out_(other.out_),
      enabled_(std::exchange(other.enabled_, false)),
      label_(std::move(other.label_)),
      shown_(std::move(other.shown_)) {}

ProgressBar::~ProgressBar() { finish(); }

void ProgressBar::update(std::uint64_t done, std::uint64_t total) {
    if (!enabled_) return;
    std::string line = render_progress(label_, done, total, kWidth);
    if (line == shown_) return;
    *out_ << '\r' << line << std::flush;
    shown_ = std::move(line);
}

void ProgressBar::finish() {
    if (!enabled_) return;
    if (!shown_.empty()) *out_ << '\n' << std::flush;
    enabled_ = false;
}

}  // namespace wqx::cli
