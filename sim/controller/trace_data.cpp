#include "sim/controller/trace_data.h"

#include <algorithm>

#include "sim/controller/config_view.h"

namespace wqx::sim {
namespace {

constexpr std::size_t kKeptBytes = 2048;
constexpr std::uint8_t kMask = '*';

constexpr std::size_t kLoginRecordBytes = 32;
constexpr std::uint8_t kLengthOfLongerText = 255;  // a length the byte cannot hold

// The password of a WPRO-form sector (length at 65, bytes from 66) or of a login
// record (length at 1, bytes from 2). A login puts the whole typed text there, over the
// hint and whatever follows, so every byte the length covers is masked, and at least the
// 14-byte field; a length of 255 stands for any longer text and masks the rest of the
// carrier. Zero bytes stay: they tell nothing the length byte does not.
void mask_password(std::span<std::uint8_t> carrier, std::size_t length_at) {
    if (carrier.size() <= length_at) return;  // a part of a sector that ends before the length
    const std::span<std::uint8_t> text = carrier.subspan(length_at + 1);
    const std::size_t length = carrier[length_at];
    const std::size_t covered = length == kLengthOfLongerText ? text.size() : std::max(length, wpro::kPasswordField);
    for (std::uint8_t& b : text.first(std::min(covered, text.size())))
        if (b != 0) b = kMask;
}

enum class Carries { Nothing, WproSectors, WproAfterCid, Login };

Carries carried(std::uint8_t op, std::uint8_t sub) {
    if (op != 0xF1) return Carries::Nothing;
    switch (sub) {
    case 0x10:
        return Carries::WproSectors;
    case 0x03:
    case 0x41:
        return Carries::WproAfterCid;  // sectors after the first are WPRO copies
    case 0x11:
        return Carries::Login;
    default:
        return Carries::Nothing;
    }
}

}  // namespace

std::vector<std::uint8_t> traced_data(Model model, std::span<const std::uint8_t> cdb, Direction dir,
                                      std::span<const std::uint8_t> data) {
    if (dir != Direction::Out || cdb.empty() || cdb[0] < 0xC0 || cdb[0] == 0xD4) return {};
    std::vector<std::uint8_t> kept(data.begin(),
                                   data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), kKeptBytes)));
    const Carries what = carried(cdb[0], cdb.size() > 1 ? cdb[1] : 0);
    const bool record_first = profile_for(model).commands != kOlderSet;
    // A data phase that is not whole sectors (which the controller refuses) is masked
    // as far as it goes.
    for (std::size_t s = 0; s * 512 < kept.size(); ++s) {
        const std::span<std::uint8_t> sector =
            std::span(kept).subspan(s * 512, std::min<std::size_t>(512, kept.size() - s * 512));
        if (what == Carries::Nothing || (what == Carries::WproAfterCid && s == 0)) continue;
        mask_password(sector, wpro::kPasswordLength);
        if (what == Carries::Login && record_first && s == 0)
            mask_password(sector.first(std::min(kLoginRecordBytes, sector.size())), 1);
    }
    return kept;
}

}  // namespace wqx::sim
