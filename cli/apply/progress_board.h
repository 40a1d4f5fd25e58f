// What a run shows while it goes: on a terminal one line per unit (letter, serial, step,
// percentage) redrawn in place on stderr; otherwise one JSON line per event on stdout,
// unless stdout is to hold one JSON document only.
#pragma once

#include <iosfwd>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace wqx::cli::apply {

class ProgressBoard {
public:
    enum class Show { Board, EventLines, Nothing };
    // Board: lines drawn on `err`; EventLines: events as JSON lines on `out`.
    ProgressBoard(std::ostream& out, std::ostream& err, Show show);

    // A line of its own for a unit; the index its updates name.
    std::size_t add(const std::string& letter);
    // `event` holds "event", "unit" and what the event tells ("step", "percent", ...).
    void update(std::size_t line, const nlohmann::json& event);

private:
    static std::string line_text(const nlohmann::json& event);
    void redraw();

    std::ostream& out_;
    std::ostream& err_;
    Show show_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
    std::size_t drawn_ = 0;
};

}  // namespace wqx::cli::apply
