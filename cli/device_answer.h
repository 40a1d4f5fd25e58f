// What a unit answered to the command it refused, named as people know the codes, for
// the report of the failure that followed it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "wqx/access.h"

namespace wqx::cli {

struct DeviceAnswer {
    // "the device answered CHECK CONDITION (status 0x02), ILLEGAL REQUEST (sense key 0x5),
    // additional sense: Invalid command operation code (ASC 0x20, ASCQ 0x00)"
    std::string text;
    nlohmann::json doc;  // sense_json() of the answer

};

// {"status", "status_name", "sense_key", "sense_key_name", "asc", "ascq", "asc_name"}:
// the codes and their names (empty for a code without one).
nlohmann::json sense_json(std::uint8_t status, std::uint8_t key, std::uint8_t asc, std::uint8_t ascq);

// Forgets what units answered before a command runs.
void forget_device_answers();
// The last refusal since then, once: the command's thread's own, else one a worker thread
// of the command handed over.
std::optional<DeviceAnswer> take_device_answer();

// The library keeps each thread's refusals apart: a thread of the command's own that
// ran library calls (a worker) takes its last refusal when it ends, and the command's
// thread keeps it for take_device_answer().
std::optional<WQX_DEVICE_REFUSAL> take_thread_refusal();
void keep_handed_refusal(const WQX_DEVICE_REFUSAL& refusal);
// The same for the device whose wait for another program ran out (0: none):
// take_busy_device() gives the thread's own, else the one a worker thread handed over.
void keep_handed_busy_device(char letter);
char take_busy_device();

}  // namespace wqx::cli
