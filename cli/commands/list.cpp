// `list`: the drive letters of the recognised units, grouped into devices.
#include <cstring>
#include <string>
#include <vector>

#include "command.h"
#include "commands/device_letter.h"
#include "commands/groups.h"
#include "errors.h"
#include "wqx/access.h"
#include "wqx/host.h"

namespace wqx::cli {

namespace {

// One device as `list` prints it. Both letter strings are in the order the library gave them, and
// cdrom_letters is a subset of letters: a letter that appears in both is a CD-ROM unit, a letter
// in the first alone is a disk.
struct ListedDevice {
    std::string serial;
    std::string model;
    std::string letters;
    std::string cdrom_letters;
};

// Identity fields are fixed-size arrays, so the length search stops at the field's size and a
// field filled to its last byte needs no terminator.
std::string text_of(const char* field, std::size_t size) { return {field, strnlen(field, size)}; }

// Letters in the library's order; a device is the set of letters sharing one serial.
std::vector<ListedDevice> group_devices(const std::string& letters, const std::string& cdroms) {
    std::vector<ListedDevice> devices;
    for (const char letter : letters) {
        // Starts zeroed, so a field the call leaves untouched reads as empty text.
        WqxDiskIdentity id{};
        GetDiskIdentity(letter, &id);
        const std::string serial = text_of(id.Serial, sizeof id.Serial);
        // Looked up afresh for each letter, because push_back may move the vector's elements and
        // leave an older pointer dangling.
        ListedDevice* device = nullptr;
        for (ListedDevice& d : devices)
            if (d.serial == serial) device = &d;
        if (device == nullptr) {
            // The model comes from the first letter met with this serial. With E and G sharing one
            // serial and F having another, the letters "EFG" give two devices, "EG" and "F", in
            // that order.
            devices.push_back({serial, text_of(id.Model, sizeof id.Model), {}, {}});
            device = &devices.back();
        }
        device->letters += letter;
        if (cdroms.find(letter) != std::string::npos) device->cdrom_letters += letter;
    }
    return devices;
}

nlohmann::json letter_array(const std::string& letters) {
    nlohmann::json a = nlohmann::json::array();
    for (const char l : letters) a.push_back(std::string(1, l));
    return a;
}

// A unit's device nodes: on this machine its sg node, block device and USB device
// (under "nodes"); on a bench the volume it is opened as (under "volume").
struct UnitNodes {
    std::string key;
    nlohmann::json json;
    std::string text;  // "/dev/sg2,/dev/sdb"
};

std::optional<UnitNodes> nodes_of(char letter) {
    WqxUnitNames names{};
    WqxUnitNodes native{};
    if (WQXIsOnBench() == 0 && GetUnitNodes(letter, &native) != 0)
        return UnitNodes{"nodes",
                         {{"sg", native.Sg}, {"block", native.Block}, {"usb", native.Usb}},
                         std::string(native.Sg) + (native.Block[0] ? "," + std::string(native.Block) : "")};
    if (GetUnitNames(letter, &names) == 0 || names.NodeCount == 0) return std::nullopt;
    return UnitNodes{"volume", names.Nodes[0], names.Nodes[0]};
}

// The USB port path of the device's first unit; empty where the host has none.
std::string usb_path_of(const ListedDevice& d) {
    WqxUnitNames names{};
    if (d.letters.empty() || GetUnitNames(d.letters.front(), &names) == 0) return {};
    return names.UsbPath;
}

nlohmann::json units_of(const ListedDevice& d) {
    nlohmann::json units = nlohmann::json::array();
    for (const char l : d.letters) {
        nlohmann::json unit{{"letter", std::string(1, l)},
                            {"type", d.cdrom_letters.find(l) != std::string::npos ? "cdrom" : "disk"}};
        if (const auto nodes = nodes_of(l)) unit[nodes->key] = nodes->json;
        units.push_back(std::move(unit));
    }
    return units;
}

std::string unit_text(const ListedDevice& d) {
    std::string text;
    for (const char l : d.letters) {
        if (!text.empty()) text += ' ';
        text += std::string(1, l) + ":" + (d.cdrom_letters.find(l) != std::string::npos ? "cdrom" : "disk");
        if (const auto nodes = nodes_of(l)) text += "(" + nodes->text + ")";
    }
    const std::string usb = usb_path_of(d);
    return usb.empty() ? text : text + "  usb " + usb;
}

struct ListArgs {
    std::string letter;
};

// One place for each letter A to Z. The text's length is the returned count, not a terminator,
// since 26 letters would leave no room for one; a negative count gives an empty string.
std::string listed_letters() {
    char buffer[26] = {};
    const int n = GetSysInfo(buffer, nullptr, nullptr);
    return std::string(buffer, static_cast<std::size_t>(n < 0 ? 0 : n));
}

void run_list(Context& ctx, const ListArgs&) {
    const std::string letters = listed_letters();
    char cd_buffer[26] = {};
    const int cd = ListCdromDrives(cd_buffer);
    const std::string cdroms(cd_buffer, static_cast<std::size_t>(cd < 0 ? 0 : cd));
    const std::vector<ListedDevice> devices = group_devices(letters, cdroms);

    nlohmann::json doc{{"letters", letter_array(letters)}, {"devices", nlohmann::json::array()}};
    for (const ListedDevice& d : devices) {
        nlohmann::json device{
            {"serial", d.serial}, {"model", d.model}, {"letters", letter_array(d.letters)}, {"units", units_of(d)}};
        if (const std::string usb = usb_path_of(d); !usb.empty()) device["usb_path"] = usb;
        doc["devices"].push_back(std::move(device));
    }
    ctx.out().document(doc);
    if (devices.empty()) ctx.out().note("no devices");
    for (const ListedDevice& d : devices)
        ctx.out().line(d.serial + "  " + (d.model.empty() ? std::string("unnamed") : d.model) + "  " + unit_text(d));
}

constexpr CommandEntry<ListArgs> kListCommands[] = {
    {"list", "drive letters of the recognised units, with each device's serial, model and units", Needs::Devices,
     nullptr, run_list},
};

}  // namespace

void add_list_group(Registrar& registrar) { add_commands(registrar, registrar.app(), kListCommands); }

}  // namespace wqx::cli
