/*
 * Loads and saves the registry keys as one JSON document whose "keys" array holds a root name, a
 * path and values for each key. Reading goes from read_json through parse to value_from, and
 * writing goes back through value_json and document. An update reads the whole document, lets the
 * callback edit the vector and rewrites it all, so the callback sees the complete registry.
 */
#include "sim/machine/registry_store.h"

#include <array>

#include "sim/store/store.h"

namespace wqx::sim {

using nlohmann::json;

namespace {

// root_named searches just these roots, so a root missing here could be saved by document but
// would be refused on the next read.
constexpr std::array kRoots{host::RegistryRoot::CurrentUser, host::RegistryRoot::LocalMachine,
                            host::RegistryRoot::DynData};

host::RegistryRoot root_named(const std::string& name, const std::filesystem::path& file) {
    for (auto root : kRoots)
        if (registry_root_name(root) == name) return root;
    throw StoreError(file, "unexpected content: root \"" + name + "\"");
}

json value_json(const RegistryValue& v) {
    json j = {{"name", v.name}};
    if (const auto* dword = std::get_if<std::uint32_t>(&v.data))
        j["dword"] = *dword;
    else
        j["string"] = std::get<std::string>(v.data);
    return j;
}

RegistryValue value_from(const json& j) {
    RegistryValue v{j.at("name").get<std::string>(), std::uint32_t{0}};
    // The member's presence decides the type; when both are present, "dword" wins.
    if (j.contains("dword"))
        v.data = j.at("dword").get<std::uint32_t>();
    else
        v.data = j.at("string").get<std::string>();
    return v;
}

json document(const std::vector<RegistryKey>& keys) {
    json list = json::array();
    for (const auto& k : keys) {
        json values = json::array();
        for (const auto& v : k.values) values.push_back(value_json(v));
        list.push_back({{"root", registry_root_name(k.root)}, {"path", k.path}, {"values", std::move(values)}});
    }
    return {{"keys", std::move(list)}};
}

std::vector<RegistryKey> parse(const json& doc, const std::filesystem::path& file) {
    std::vector<RegistryKey> keys;
    try {
        for (const auto& k : doc.at("keys")) {
            RegistryKey key{root_named(k.at("root").get<std::string>(), file),
                            normalise_key_path(k.at("path").get<std::string>()),
                            {}};
            for (const auto& v : k.at("values")) key.values.push_back(value_from(v));
            keys.push_back(std::move(key));
        }
    } catch (const json::exception& e) {
        throw StoreError(file, std::string("unexpected content: ") + e.what());
    }
    return keys;
}

}  // namespace

// file_ is built from the folder_ member, not from the parameter, which has been moved from by
// then; folder_ must therefore stay declared first.
RegistryStore::RegistryStore(std::filesystem::path folder)
    : folder_(std::move(folder)), file_(folder_ / "registry.json") {}

std::vector<RegistryKey> RegistryStore::keys() const {
    const auto doc = read_json(file_);
    return doc ? parse(*doc, file_) : std::vector<RegistryKey>{};
}

bool RegistryStore::update(const std::function<bool(std::vector<RegistryKey>&)>& change) {
    std::filesystem::create_directories(folder_);
    FileLock lock(folder_ / "registry.lock");
    // Read only after the lock is taken, so that a change another process has just saved is not
    // overwritten with older keys.
    std::vector<RegistryKey> keys = this->keys();
    if (!change(keys)) return false;
    write_json_atomic(file_, document(keys));
    return true;
}

}  // namespace wqx::sim
