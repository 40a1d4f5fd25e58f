#include "apply/device_view.h"

#include "apply/tool_call.h"

namespace wqx::cli::apply {

char DeviceView::cdrom_letter() const {
    for (const UnitView& u : units)
        if (u.cdrom) return u.letter;
    return 0;
}

char DeviceView::disk_letter() const {
    for (const UnitView& u : units)
        if (!u.cdrom) return u.letter;
    return 0;
}

std::vector<UnitView> DeviceView::disks() const {
    std::vector<UnitView> found;
    for (const UnitView& u : units)
        if (!u.cdrom) found.push_back(u);
    return found;
}

bool DeviceView::has_letter(char letter) const {
    for (const UnitView& u : units)
        if (u.letter == letter) return true;
    return false;
}

std::vector<DeviceView> devices_of(const nlohmann::json& listed) {
    std::vector<DeviceView> devices;
    if (!listed.is_object() || !listed.contains("devices")) return devices;
    for (const auto& d : listed["devices"]) {
        DeviceView device{d.value("serial", ""), d.value("model", ""), {}};
        for (const auto& u : d.value("units", nlohmann::json::array())) {
            const std::string letter = u.value("letter", "");
            if (letter.size() != 1) continue;
            UnitView unit{letter[0], u.value("type", "") == "cdrom", {}};
            if (u.contains("nodes")) unit.block = u["nodes"].value("block", "");
            device.units.push_back(unit);
        }
        devices.push_back(std::move(device));
    }
    return devices;
}

std::vector<std::string> ToolOptions::command(std::vector<std::string> args) const {
    std::vector<std::string> all = globals;
    all.push_back("--json");
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

std::vector<DeviceView> list_devices(const ToolOptions& tool) {
    const ChildResult listed = call_tool(tool.command({"list"}));
    return listed.status == 0 ? devices_of(listed.document()) : std::vector<DeviceView>{};
}

std::optional<DeviceView> find_device(const ToolOptions& tool, const std::string& serial) {
    for (DeviceView& d : list_devices(tool))
        if (d.serial == serial) return std::move(d);
    return std::nullopt;
}

namespace {

// The bench's devices, or only device `id` when it is not 0.
nlohmann::json bench_devices(const ToolOptions& tool, std::uint32_t id = 0) {
    std::vector<std::string> command{"bench", "list"};
    if (id != 0) command.push_back(std::to_string(id));
    const ChildResult listed = call_tool(tool.command(command));
    const nlohmann::json doc = listed.status == 0 ? listed.document() : nlohmann::json();
    return doc.is_object() ? doc.value("devices", nlohmann::json::array()) : nlohmann::json::array();
}

std::vector<UnitView> units_of(const nlohmann::json& device) {
    std::vector<UnitView> units;
    for (const auto& u : device.value("units", nlohmann::json::array())) {
        const std::string letter = u.value("letter", "");
        if (letter.size() == 1) units.push_back({letter[0], u.value("type", "") == "cdrom", {}});
    }
    return units;
}

}  // namespace

void note_bench_ids(const ToolOptions& tool, std::vector<DeviceView>& devices) {
    if (!tool.bench) return;
    const nlohmann::json listed = bench_devices(tool);
    for (DeviceView& d : devices)
        for (const auto& b : listed) {
            const std::vector<UnitView> units = units_of(b);
            if (!units.empty() && units.front().letter == d.first_letter()) d.bench_id = b.value("id", 0u);
        }
}

std::optional<DeviceView> as_on_bench(const DeviceView& device, const nlohmann::json& record) {
    if (!record.is_object() || record.value("id", 0u) != device.bench_id || !record.value("plugged", false))
        return std::nullopt;
    DeviceView now = device;
    now.units = units_of(record);
    if (now.units.empty()) return std::nullopt;
    return now;
}

std::optional<DeviceView> locate(const ToolOptions& tool, const DeviceView& device) {
    if (device.bench_id == 0) return find_device(tool, device.serial);
    for (const auto& b : bench_devices(tool, device.bench_id))
        if (auto now = as_on_bench(device, b)) return now;
    return std::nullopt;
}

}  // namespace wqx::cli::apply
