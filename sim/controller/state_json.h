// The JSON forms of the device files: identity, RAM state and faults. The readers
// check every field and throw std::runtime_error naming what is wrong; the caller
// turns that into a StoreError naming the file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/controller/persistent_device.h"

namespace wqx::sim::state {

nlohmann::json identity_to_json(const DeviceIdentity& id);
DeviceIdentity identity_from_json(const nlohmann::json& j);

nlohmann::json ram_to_json(const RamState& ram);
// Regions must lie inside the `capacity` sectors of the device.
RamState ram_from_json(const nlohmann::json& j, std::uint64_t capacity);

nlohmann::json faults_to_json(const std::vector<Fault>& faults);
std::vector<Fault> faults_from_json(const nlohmann::json& j);

std::string to_hex(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> from_hex(std::string_view text);

std::string_view direction_name(Direction d);
Direction parse_direction(std::string_view name);

}  // namespace wqx::sim::state
