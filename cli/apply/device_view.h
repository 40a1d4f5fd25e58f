// A device as `list` shows it, found again by its serial number after a step changed its
// letters (a new layout, a restart).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace wqx::cli::apply {

struct UnitView {
    char letter = 0;
    bool cdrom = false;
    std::string block;  // this machine's block node of the unit; empty on a bench
};

struct DeviceView {
    std::string serial;
    std::string model;
    std::vector<UnitView> units;
    std::uint32_t bench_id = 0;  // the bench's id of the device; 0 off a bench

    char first_letter() const { return units.empty() ? 0 : units.front().letter; }
    // The first unit of the kind; 0 when the device has none.
    char cdrom_letter() const;
    char disk_letter() const;
    std::vector<UnitView> disks() const;
    bool has_letter(char letter) const;
};

// The devices of `list`'s JSON document.
std::vector<DeviceView> devices_of(const nlohmann::json& listed);

// How the worker reaches the tool: the global options every command of it gets.
struct ToolOptions {
    std::vector<std::string> globals;  // --bench DIR, --wait SECONDS, --unmount
    bool bench = false;

    std::vector<std::string> command(std::vector<std::string> args) const;
};

// Every device `list` shows now; empty when the listing failed.
std::vector<DeviceView> list_devices(const ToolOptions& tool);
// The device with `serial` now, when one is plugged.
std::optional<DeviceView> find_device(const ToolOptions& tool, const std::string& serial);
// Gives each device its bench id (by its letters in `bench list`); nothing off a bench.
void note_bench_ids(const ToolOptions& tool, std::vector<DeviceView>& devices);
// `device` as it is now, with the letters it has now; none when it is gone. On a bench
// it is looked up by its id in `bench list`, which sends the devices no command, so the
// workers of other units never wait for it; elsewhere by its serial in `list`.
std::optional<DeviceView> locate(const ToolOptions& tool, const DeviceView& device);
// `device` as the bench's record of a device (a `bench list` entry, or what `bench replug`
// printed) shows it: none when the record is another device's, or it is not plugged or
// shows no unit.
std::optional<DeviceView> as_on_bench(const DeviceView& device, const nlohmann::json& record);

}  // namespace wqx::cli::apply
