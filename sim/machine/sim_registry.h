// Registry facet of the simulated machine: the keys persisted in the bench, plus on the
// legacy family the plug-and-play keys generated from the plugged devices (read-only).
// DynData exists only on the legacy family.
#pragma once

#include "sim/machine/host_context.h"
#include "sim/machine/registry_store.h"

namespace wqx::sim {

class SimRegistry final : public host::Registry {
public:
    explicit SimRegistry(HostContext& context);

    bool key_exists(host::RegistryRoot root, std::string_view path) override;
    bool create_key(host::RegistryRoot root, std::string_view path) override;
    bool subkeys(host::RegistryRoot root, std::string_view path, std::vector<std::string>& names) override;
    bool read_string(host::RegistryRoot root, std::string_view path, std::string_view value, std::string& out) override;
    bool read_dword(host::RegistryRoot root, std::string_view path, std::string_view value,
                    std::uint32_t& out) override;
    bool write_dword(host::RegistryRoot root, std::string_view path, std::string_view value,
                     std::uint32_t data) override;
    bool delete_value(host::RegistryRoot root, std::string_view path, std::string_view value) override;

private:
    bool root_present(host::RegistryRoot root) const;
    // Generated keys first, then the stored ones.
    std::vector<RegistryKey> view();
    static bool exists_in(const std::vector<RegistryKey>& keys, host::RegistryRoot root, const std::string& path);
    const RegistryValue* find_value(const std::vector<RegistryKey>& keys, host::RegistryRoot root,
                                    const std::string& path, std::string_view value);

    HostContext& ctx_;
    RegistryStore store_;
};

}  // namespace wqx::sim
