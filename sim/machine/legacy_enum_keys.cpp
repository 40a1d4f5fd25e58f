#include "sim/machine/legacy_enum_keys.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace wqx::sim {

namespace {

// A unit's hardware key: "SCSI\<device>\WQXMB<device number>&<LUN>". The keys of one
// device differ only in their last two characters, which is how the legacy walk puts
// them into one node.
std::string hardware_key(const BenchDevice& d, std::uint8_t lun) {
    char text[96];
    std::snprintf(text, sizeof text, "SCSI\\WQX_____USB_FLASH_DISK\\WQXMB%04X&%02u",
                  static_cast<unsigned>(d.id & 0xFFFF), static_cast<unsigned>(lun % 100));
    return text;
}

std::string config_manager_key(std::size_t n) {
    char text[48];
    std::snprintf(text, sizeof text, "Config Manager\\Enum\\C%07zX", (n + 1) * 0x20);
    return text;
}

RegistryValue text(const char* name, std::string data) { return RegistryValue{name, std::move(data)}; }

std::vector<UnitLetter> disk_units_first(const BenchDevice& d) {
    std::vector<UnitLetter> units = d.letters;
    std::stable_sort(units.begin(), units.end(), [](const UnitLetter& a, const UnitLetter& b) {
        return a.type == UnitType::Disk && b.type != UnitType::Disk;
    });
    return units;
}

}  // namespace

std::vector<RegistryKey> legacy_enum_keys(std::span<const BenchDevice> plugged) {
    std::vector<RegistryKey> keys;
    std::size_t n = 0;
    for (const BenchDevice& d : plugged) {
        for (const UnitLetter& u : disk_units_first(d)) {
            const std::string hw = hardware_key(d, u.lun);
            keys.push_back(
                RegistryKey{host::RegistryRoot::DynData, config_manager_key(n++), {text("HardWareKey", hw)}});
            keys.push_back(RegistryKey{host::RegistryRoot::LocalMachine,
                                       "Enum\\" + hw,
                                       {text("Class", u.type == UnitType::CdRom ? "CDROM" : "DiskDrive"),
                                        text("CurrentDriveLetterAssignment", std::string(1, u.letter)),
                                        text("SCSILUN", std::to_string(u.lun)), text("SCSITargetID", "0")}});
        }
    }
    return keys;
}

}  // namespace wqx::sim
