// The simulated machine's registry as it persists in the bench: host/registry.json,
// changed under host/registry.lock and replaced atomically, so every process of the
// bench sees the same registry.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include "sim/machine/registry_keys.h"

namespace wqx::sim {

class RegistryStore {
public:
    // `folder` is the bench's host folder; it is created on the first change.
    explicit RegistryStore(std::filesystem::path folder);

    // The stored keys now. StoreError naming the file when it is corrupt.
    std::vector<RegistryKey> keys() const;
    // Runs `change` on the stored keys under the registry lock and writes them back when
    // it returns true. Returns what `change` returned.
    bool update(const std::function<bool(std::vector<RegistryKey>&)>& change);

private:
    std::filesystem::path folder_;
    std::filesystem::path file_;
};

}  // namespace wqx::sim
