#include "sim/machine/sim_settings.h"

#include <cstdlib>

namespace wqx::sim {

bool SimSettings::value(std::string_view name, std::string& out) {
    {
        std::lock_guard lock(mutex_);
        const auto set = overrides_.find(name);
        if (set != overrides_.end()) {
            if (!set->second) return false;
            out = *set->second;
            return true;
        }
    }
    const char* text = std::getenv(std::string(name).c_str());
    if (text == nullptr) return false;
    out = text;
    return true;
}

void SimSettings::set(const std::string& name, std::optional<std::string> value) {
    std::lock_guard lock(mutex_);
    overrides_[name] = std::move(value);
}

void SimSettings::clear(const std::string& name) {
    std::lock_guard lock(mutex_);
    overrides_.erase(name);
}

}  // namespace wqx::sim
