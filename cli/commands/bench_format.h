// How the bench commands show devices, letters and faults, as text and as JSON.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "wqx/bench_frontend.h"

namespace wqx::cli {

// {id, model (as the controller names itself), bench_model, capacity_sectors, plugged, state, serial, signature, vid, pid, letters, units}
nlohmann::json device_json(const sim::BenchDevice& device);
// ["D", "E"]
nlohmann::json letters_json(const std::vector<sim::UnitLetter>& letters);
// "D: E:", or "-" when the device has none.
std::string letters_text(const std::vector<sim::UnitLetter>& letters);
// "device 1 (4190, 4G): D:"
std::string device_summary(const sim::BenchDevice& device);
// A header line and one aligned row per device (no line end after the last).
std::string device_table(const std::vector<sim::BenchDevice>& devices);

// A trace line as the bench keeps it, with the tool's keys for a data phase (`bytes`,
// `hex`) and a refusal (`sense`, as a failure gives it; only on a refused command).
nlohmann::json trace_json(const sim::TraceEntry& entry);
// {op, sub (null when any), after, count}
nlohmann::json fault_json(const sim::Fault& fault);
// "F0:2A after 3 matches, 2 times"; "12, always".
std::string fault_text(const sim::Fault& fault);

}  // namespace wqx::cli
