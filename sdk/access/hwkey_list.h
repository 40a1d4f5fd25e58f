// The legacy plug-and-play registry walk: one node per physical device of the
// controller with the drive letter, SCSI LUN and target id of its units.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace wqx::access {

// Slots of a node's unit arrays (slot 0 is unused).
inline constexpr int kDiskUnit = 1;
inline constexpr int kCdromUnit = 2;
// Room of the registry texts the walk reads, terminator included.
inline constexpr std::size_t kHardwareKeySize = 260;
// FindDiskLetter's letter when it finds none.
inline constexpr char kNoLetter = static_cast<char>(0xFF);

struct HWKEYNode {
    int diskIndex = 0;   // kDiskUnit when the device has a removable-disk unit
    int cdromIndex = 0;  // kCdromUnit when it has a CD-ROM unit
    // kCdromUnit when slot 2 holds a second removable-disk unit instead (a device whose
    // two LUNs are disks).
    int secondDiskIndex = 0;
    std::string key1;              // hardware key of the first unit found
    std::string key2;              // hardware key of the second unit found
    std::array<char, 3> letter{};  // per unit slot
    std::array<std::uint32_t, 3> lun{};
    std::array<std::uint32_t, 3> target{};
    std::unique_ptr<HWKEYNode> next;
};

// The list hangs off a dummy head whose only used field is `next`. Appends the
// devices of the registry's matching keys, in the registry's order; returns the number
// of matching keys, 0 on a registry failure (the nodes completed before it stay).
int BuildHWKEYList(HWKEYNode& head);

// Frees every node and the head, telling the debugger about each.
void ReleaseHWKEYList(std::unique_ptr<HWKEYNode> head);

// The drive letter of the index-th (from 0) matching hardware key. 1 when found; else 0
// with `letter` set to kNoLetter.
int FindDiskLetter(char& letter, int index);

}  // namespace wqx::access
