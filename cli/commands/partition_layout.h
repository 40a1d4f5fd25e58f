// A device's partition layout as the partition commands show it: the mode and sizes
// GetDiskCurrentMode reads, as text lines and as JSON, and the regions of it that
// cannot be used.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace wqx::cli {

struct PartitionLayout {
    int mode = 0;
    std::uint32_t total = 0, public_size = 0, security_size = 0, independent_size = 0, reserved = 0;
    std::uint8_t write_protect = 0;
};

PartitionLayout read_layout(char letter);

// The device's serial, which finds the device again when its letters have changed.
std::string device_serial(char letter);

// The layout a mode change left in the records, read through `letter` or, when that
// unit is gone from the running layout, through another letter of the device with
// `serial`. A total of 0 when no letter of it answers.
PartitionLayout layout_after_change(char letter, const std::string& serial);

// `mode`, `mode_text` and `sizes` (the five sizes in sectors), the keys every command
// that shows a layout uses.
nlohmann::json layout_document(const PartitionLayout& layout);
// "public: 81920 sectors (40.00 MB)" for each size.
std::vector<std::string> size_lines(const PartitionLayout& layout);

// One text per region of the mode that is empty or too small for the formatter.
std::vector<std::string> unusable_regions(const PartitionLayout& layout);

// One text per region of the mode whose size was asked for (non-zero in `requested`)
// and that the change scaled or replaced: the requested and the applied size.
std::vector<std::string> changed_sizes(const PartitionLayout& requested, const PartitionLayout& applied);

}  // namespace wqx::cli
