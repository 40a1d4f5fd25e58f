#include "sim/machine/bench_names.h"

#include <algorithm>
#include <string>

#include "host/unit_names.h"

namespace wqx::sim {

std::vector<host::UnitNames> bench_unit_names(std::span<const BenchDevice> devices) {
    std::vector<host::UnitNames> names;
    for (const BenchDevice& d : devices) {
        if (d.state != PlugState::Plugged) continue;
        for (const UnitLetter& u : d.letters)
            names.push_back(
                {u.letter, std::to_string(d.id), {std::string("\\\\.\\") + u.letter + ':'}, d.identity.serial, {}});
    }
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.letter < b.letter; });
    return names;
}

int Bench::find_unit_name(std::string_view name, char& letter) const {
    const host::NamedUnit found = host::find_named_unit(bench_unit_names(devices()), name);
    if (found.match == host::NameMatch::One) letter = found.letter;
    return static_cast<int>(found.match);
}

}  // namespace wqx::sim
