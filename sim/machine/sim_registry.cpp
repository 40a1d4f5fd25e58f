#include "sim/machine/sim_registry.h"

#include "sim/machine/legacy_enum_keys.h"

namespace wqx::sim {

namespace {

RegistryKey* stored_key(std::vector<RegistryKey>& keys, host::RegistryRoot root, const std::string& path) {
    for (auto& k : keys)
        if (k.root == root && same_name(k.path, path)) return &k;
    return nullptr;
}

// Adds `path` and every key above it that is missing, as the system's key creation does.
void add_key_path(std::vector<RegistryKey>& keys, host::RegistryRoot root, const std::string& path) {
    std::string prefix;
    for (const auto& part : key_components(path)) {
        prefix = prefix.empty() ? part : prefix + '\\' + part;
        if (!stored_key(keys, root, prefix)) keys.push_back(RegistryKey{root, prefix, {}});
    }
}

}  // namespace

SimRegistry::SimRegistry(HostContext& context) : ctx_(context), store_(context.bench.dir() / "host") {}

bool SimRegistry::root_present(host::RegistryRoot root) const {
    return root != host::RegistryRoot::DynData || ctx_.bench.os() == OsFamily::Legacy;
}

std::vector<RegistryKey> SimRegistry::view() {
    std::vector<RegistryKey> keys;
    if (ctx_.bench.os() == OsFamily::Legacy) keys = legacy_enum_keys(ctx_.plugged.current()->devices);
    auto stored = store_.keys();
    keys.insert(keys.end(), std::make_move_iterator(stored.begin()), std::make_move_iterator(stored.end()));
    return keys;
}

bool SimRegistry::exists_in(const std::vector<RegistryKey>& keys, host::RegistryRoot root, const std::string& path) {
    if (path.empty()) return true;
    for (const auto& k : keys)
        if (k.root == root && (same_name(k.path, path) || !child_towards(path, k.path).empty())) return true;
    return false;
}

const RegistryValue* SimRegistry::find_value(const std::vector<RegistryKey>& keys, host::RegistryRoot root,
                                             const std::string& path, std::string_view value) {
    for (const auto& k : keys)
        if (k.root == root && same_name(k.path, path))
            if (const RegistryValue* v = k.value(value)) return v;
    return nullptr;
}

bool SimRegistry::key_exists(host::RegistryRoot root, std::string_view path) {
    return ctx_.guarded(false, [&] { return root_present(root) && exists_in(view(), root, normalise_key_path(path)); });
}

bool SimRegistry::create_key(host::RegistryRoot root, std::string_view path) {
    if (!root_present(root)) return false;
    const std::string p = normalise_key_path(path);
    return ctx_.guarded(false, [&] {
        store_.update([&](std::vector<RegistryKey>& keys) {
            const std::size_t before = keys.size();
            add_key_path(keys, root, p);
            return keys.size() != before;
        });
        return true;
    });
}

bool SimRegistry::subkeys(host::RegistryRoot root, std::string_view path, std::vector<std::string>& names) {
    if (!root_present(root)) return false;
    const std::string p = normalise_key_path(path);
    return ctx_.guarded(false, [&] {
        const auto keys = view();
        if (!exists_in(keys, root, p)) return false;
        std::vector<std::string> found;
        for (const auto& k : keys) {
            if (k.root != root) continue;
            std::string child = child_towards(p, k.path);
            if (child.empty()) continue;
            bool seen = false;
            for (const auto& f : found) seen = seen || same_name(f, child);
            if (!seen) found.push_back(std::move(child));
        }
        names = std::move(found);
        return true;
    });
}

bool SimRegistry::read_string(host::RegistryRoot root, std::string_view path, std::string_view value,
                              std::string& out) {
    if (!root_present(root)) return false;
    return ctx_.guarded(false, [&] {
        const auto keys = view();
        const RegistryValue* v = find_value(keys, root, normalise_key_path(path), value);
        const auto* text = v ? std::get_if<std::string>(&v->data) : nullptr;
        if (!text) return false;
        out = *text;
        return true;
    });
}

bool SimRegistry::read_dword(host::RegistryRoot root, std::string_view path, std::string_view value,
                             std::uint32_t& out) {
    if (!root_present(root)) return false;
    return ctx_.guarded(false, [&] {
        const auto keys = view();
        const RegistryValue* v = find_value(keys, root, normalise_key_path(path), value);
        const auto* dword = v ? std::get_if<std::uint32_t>(&v->data) : nullptr;
        if (!dword) return false;
        out = *dword;
        return true;
    });
}

bool SimRegistry::write_dword(host::RegistryRoot root, std::string_view path, std::string_view value,
                              std::uint32_t data) {
    const std::string p = normalise_key_path(path);
    if (!root_present(root) || p.empty()) return false;
    return ctx_.guarded(false, [&] {
        if (!exists_in(view(), root, p)) {
            ctx_.set_error(error::kFileNotFound);
            return false;
        }
        return store_.update([&](std::vector<RegistryKey>& keys) {
            add_key_path(keys, root, p);
            RegistryKey* key = stored_key(keys, root, p);
            if (RegistryValue* v = key->value(value))
                v->data = data;
            else
                key->values.push_back(RegistryValue{std::string(value), data});
            return true;
        });
    });
}

bool SimRegistry::delete_value(host::RegistryRoot root, std::string_view path, std::string_view value) {
    if (!root_present(root)) return false;
    const std::string p = normalise_key_path(path);
    return ctx_.guarded(false, [&] {
        const bool deleted = store_.update([&](std::vector<RegistryKey>& keys) {
            RegistryKey* key = stored_key(keys, root, p);
            if (!key) return false;
            const auto before = key->values.size();
            std::erase_if(key->values, [&](const RegistryValue& v) { return same_name(v.name, value); });
            return key->values.size() != before;
        });
        if (!deleted) ctx_.set_error(error::kFileNotFound);
        return deleted;
    });
}

}  // namespace wqx::sim
