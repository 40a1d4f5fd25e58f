#include "partition/volume_label.h"

#include <algorithm>

namespace wqx::partition {

bool make_fat_label(std::string_view label, std::array<std::uint8_t, kFatLabelLength>& name) {
    name.fill(0);
    const std::size_t used = std::min({label.size(), kFatLabelLength, label.find('\0')});
    std::copy_n(label.begin(), used, name.begin());
    return used > 0;
}

}  // namespace wqx::partition
