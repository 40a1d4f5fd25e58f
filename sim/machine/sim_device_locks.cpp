/*
 * Builds the device locks from two callbacks for host::DeviceHolds: one turns a drive letter into
 * a key, the other tries to take the file lock for that key. Both capture the context by
 * reference, so it must outlive the returned object.
 */
#include "sim/machine/sim_device_locks.h"

#include <cstdint>
#include <optional>
#include <string>

#include "host/device_holds.h"

namespace wqx::sim {

namespace {

class HeldFileLock final : public host::HeldLock {
public:
    explicit HeldFileLock(FileLock lock) : lock_(std::move(lock)) {}

private:
    FileLock lock_;
};

}  // namespace

// Keyed by the device's id: its folder is the same for every process of the bench.
std::unique_ptr<host::DeviceLocks> make_sim_device_locks(HostContext& ctx) {
    auto key_of = [&ctx](char letter) {
        return ctx.guarded(std::string(), [&] {
            // Letters of the same device give the same key, and a letter without an owner gives an
            // empty one.
            const auto owner = ctx.plugged.current()->find_letter(letter);
            return owner ? std::to_string(owner->device_id) : std::string();
        });
    };
    auto try_lock = [&ctx](const std::string& key) {
        return ctx.guarded(std::unique_ptr<host::HeldLock>(), [&]() -> std::unique_ptr<host::HeldLock> {
            std::optional<FileLock> lock = ctx.bench.controller(static_cast<std::uint32_t>(std::stoul(key))).dir().try_hold();
            if (!lock) return nullptr;
            return std::make_unique<HeldFileLock>(std::move(*lock));
        });
    };
    return std::make_unique<host::DeviceHolds>(key_of, try_lock);
}

}  // namespace wqx::sim
