#include "sim/machine/drive_letters.h"

#include <bitset>

namespace wqx::sim {

std::vector<UnitLetter> assign_letters(std::span<const BenchDevice> devices, std::span<const Unit> units) {
    std::bitset<26> used;
    for (const auto& d : devices)
        if (d.state == PlugState::Plugged)
            for (const auto& u : d.letters) used.set(static_cast<std::size_t>(u.letter - 'A'));

    std::vector<UnitLetter> letters;
    char next = kFirstUnitLetter;
    for (std::size_t lun = 0; lun < units.size(); ++lun) {
        while (next <= kLastUnitLetter && used.test(static_cast<std::size_t>(next - 'A'))) ++next;
        if (next > kLastUnitLetter) break;
        used.set(static_cast<std::size_t>(next - 'A'));
        letters.push_back(UnitLetter{next, static_cast<std::uint8_t>(lun), units[lun].type});
    }
    return letters;
}

}  // namespace wqx::sim
