// One unit's run through a recipe, on a worker thread of its own: each step's commands
// in order, the device found again by its serial after a step that restarts it, an
// event for every step and the report's records. A failed step ends this unit only.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "apply/device_view.h"
#include "apply/progress_board.h"
#include "apply/recipe.h"
#include "apply/report.h"
#include "apply/serial_counter.h"
#include "password.h"

namespace wqx::cli::apply {

// What every worker of a run shares; read-only but for the board and the report.
struct RunShared {
    const Recipe& recipe;
    ToolOptions tool;
    const SerialCounter* counter;  // null without a serial step
    Report& report;
    ProgressBoard& board;
    const Secret* password;  // null without a password step
    std::string date;             // {date} of the serials
    // Told of each serial a worker writes, before the device shows it (the station
    // knows its own units by it); null: nobody.
    std::function<void(const std::string&)> claim;
};

struct UnitResult {
    bool passed = false;
    bool skipped = false;  // done by an earlier run
    std::string serial;    // after the run
};

// `refusal`: why the unit may not start (the commands' own refusal), empty when it may.
UnitResult run_unit(RunShared& run, const DeviceView& device, std::size_t line, const std::string& refusal);

// The identity of a device as the report records it.
nlohmann::json identity_of(const DeviceView& device);

}  // namespace wqx::cli::apply
