// A progress bar for long operations, on stderr and only when stderr is a terminal:
// a pipe or a log file gets nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace wqx::cli {

class Output;

// One line of the bar: "label [#####-----]  50%".
std::string render_progress(std::string_view label, std::uint64_t done, std::uint64_t total, std::size_t width);

class ProgressBar {
public:
    // Draws on `out` when `enabled`, else does nothing at all.
    ProgressBar(std::ostream& out, bool enabled, std::string label);
    // On the output's error stream when stderr is a terminal and --quiet is not given.
    static ProgressBar on_stderr(Output& output, std::string label);
    bool enabled() const { return enabled_; }
    ~ProgressBar();
    ProgressBar(ProgressBar&&) noexcept;
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;
    ProgressBar& operator=(ProgressBar&&) = delete;

    void update(std::uint64_t done, std::uint64_t total);
    // Ends the bar's line; the destructor does it too.
    void finish();

private:
    static constexpr std::size_t kWidth = 30;
    std::ostream* out_;
    bool enabled_;
    std::string label_;
    std::string shown_;  // the line on screen, so unchanged updates cost nothing
};

}  // namespace wqx::cli
