// Which letters belong to the controller's devices, and which letters share a device.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "access/cid_text.h"
#include "wqx/types.h"

namespace wqx::access {

// One physical device: its letters in meeting order and the serial text they share.
struct UnitGroup {
    std::string unitLetters;
    std::string serial;
    bool hasCdrom = false;  // the device's configuration has a CD-ROM unit
};

// Every recognised unit of one enumeration whose CID block can be read, in enumeration
// order, each inside its own open / lock / unlock / close.
using UnitVisit =
    std::function<void(const DiskInfo& dinfo, const UnitIdentity& identity, std::span<const std::uint8_t> cid)>;
void ForEachReadableUnit(const UnitVisit& visit);

// Every recognised unit that passes the library's filters, grouped by the serial text of
// its CID block, devices in the order first met. Units that cannot be opened or read
// are left out.
std::vector<UnitGroup> GroupUnits();

// A disk unit of a device and the sectors it shows at the moment (0: none).
struct DiskUnitView {
    char letter = 0;
    std::uint32_t sectors = 0;
};

// The disk units of the device that holds `letter` (the units sharing its CID serial),
// in enumeration order; empty when no recognised unit holds the letter.
std::vector<DiskUnitView> DeviceDiskUnits(char letter);

// 1-based position of the device holding `letter`; none when no device holds it.
std::optional<int> FindDeviceOrdinal(const std::vector<UnitGroup>& groups, char letter);

}  // namespace wqx::access
