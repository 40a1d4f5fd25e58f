/*
 * Implements lookup in registry key records and the path rules behind it. normalise_key_path
 * splits a path with key_components and joins the parts again, so differently written paths take
 * one form, and child_towards relies on that form to step down one level. Value lookup returns a
 * pointer into the key's own vector, which adding or removing values can invalidate.
 */
#include "sim/machine/registry_keys.h"

#include <cctype>

namespace wqx::sim {

const RegistryValue* RegistryKey::value(std::string_view name) const {
    for (const auto& v : values)
        if (same_name(v.name, name)) return &v;
    return nullptr;
}

RegistryValue* RegistryKey::value(std::string_view name) {
    return const_cast<RegistryValue*>(static_cast<const RegistryKey*>(this)->value(name));
}

std::string_view registry_root_name(host::RegistryRoot root) {
    switch (root) {
    case host::RegistryRoot::CurrentUser:
        return "CurrentUser";
    case host::RegistryRoot::LocalMachine:
        return "LocalMachine";
    case host::RegistryRoot::DynData:
        return "DynData";
    }
    return "?";
}

std::vector<std::string> key_components(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        // When no further backslash is found, min cuts npos to the path's length, so the last
        // component is kept and the next start ends the loop.
        const std::size_t end = std::min(path.find('\\', start), path.size());
        if (end > start) parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string normalise_key_path(std::string_view path) {
    std::string out;
    for (const auto& part : key_components(path)) {
        if (!out.empty()) out += '\\';
        out += part;
    }
    return out;
}

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string child_towards(std::string_view parent, std::string_view path) {
    std::string_view rest;
    if (parent.empty()) {
        rest = path;
    } else {
        // The backslash check keeps sibling names apart: for parent "A", path "AB\C" has 'B' at
        // index 1 and is refused, while "A\B\C" leaves "B\C" and yields "B".
        if (path.size() <= parent.size() + 1 || path[parent.size()] != '\\' ||
            !same_name(path.substr(0, parent.size()), parent))
            return {};
        rest = path.substr(parent.size() + 1);
    }
    return std::string(rest.substr(0, rest.find('\\')));
}

}  // namespace wqx::sim
