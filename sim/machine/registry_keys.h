// Registry keys of the simulated machine as plain records, and the key-path rules they
// are looked up by (components separated by backslashes, compared without case).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/host.h"

namespace wqx::sim {

struct RegistryValue {
    std::string name;
    std::variant<std::uint32_t, std::string> data;
};

struct RegistryKey {
    host::RegistryRoot root = host::RegistryRoot::CurrentUser;
    std::string path;  // normalised (see normalise_key_path)
    std::vector<RegistryValue> values;

    const RegistryValue* value(std::string_view name) const;
    RegistryValue* value(std::string_view name);
};

std::string_view registry_root_name(host::RegistryRoot root);  // "CurrentUser", ...

// Empty components dropped: "\Software\\X\" is "Software\X". The root is "".
std::string normalise_key_path(std::string_view path);
std::vector<std::string> key_components(std::string_view normalised);
bool same_name(std::string_view a, std::string_view b);  // registry names ignore case

// The name of the direct subkey of `parent` on the way to `path`, or "" when `path` is
// not below `parent`. Both normalised.
std::string child_towards(std::string_view parent, std::string_view path);

}  // namespace wqx::sim
