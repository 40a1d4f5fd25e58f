#include "apply/device_view.h"

#include "apply/child_tool.h"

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
    const ChildResult listed = run_child(tool.command({"list"}));
    return listed.status == 0 ? devices_of(listed.document()) : std::vector<DeviceView>{};
}

std::optional<DeviceView> find_device(const ToolOptions& tool, const std::string& serial) {
    for (DeviceView& d : list_devices(tool))
        if (d.serial == serial) return std::move(d);
    return std::nullopt;
}

}  // namespace wqx::cli::apply
