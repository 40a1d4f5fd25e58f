#include "sim/controller/config_view.h"

#include <algorithm>

namespace wqx::sim {
namespace {

std::span<const std::uint8_t> sector_of(const std::vector<std::uint8_t>& block, std::size_t n) {
    // Both ends are clamped to the block: for n = 1, a 512-byte block gives an empty span and a
    // 700-byte one gives 188 bytes.
    const std::size_t first = std::min(block.size(), n * 512);
    const std::size_t last = std::min(block.size(), first + 512);
    return std::span<const std::uint8_t>(block).subspan(first, last - first);
}

}  // namespace

ConfigView::ConfigView(const Profile& profile, const NvState& nv) : profile_(profile), cid_(nv.cid) {
    switch (profile.wpro_home) {
    case WproHome::OwnSector:
        wpro_ = sector_of(nv.wpro, 0);
        break;
    case WproHome::CidSector1:
        wpro_ = sector_of(nv.cid, 1);
        break;
    case WproHome::SecondSector:
        wpro_ = sector_of(nv.wpro, 1);
        break;
    }
}

std::uint8_t ConfigView::lun(std::size_t i) const {
    return profile_.lun_config_in_wpro ? wpro(wpro::kLunConfigMirror + i) : cid(cid::kLunConfig + i);
}

std::uint16_t ConfigView::cid_be16(std::size_t i) const {
    return static_cast<std::uint16_t>((cid(i) << 8) | cid(i + 1));
}

std::uint16_t ConfigView::wpro_be16(std::size_t i) const {
    return static_cast<std::uint16_t>((wpro(i) << 8) | wpro(i + 1));
}

std::uint32_t ConfigView::wpro_be32(std::size_t i) const {
    return (std::uint32_t{wpro_be16(i)} << 16) | wpro_be16(i + 2);
}

}  // namespace wqx::sim
