// Volumes facet of the simulated machine: volume handles on drive letters, pass-through
// requests executed by the letter's controller, volume locks.
#pragma once

#include <map>
#include <mutex>

#include "sim/machine/host_context.h"

namespace wqx::sim {

class SimVolumes final : public host::Volumes {
public:
    explicit SimVolumes(HostContext& context) : ctx_(context) {}

    host::Handle open(char letter) override;
    bool send(host::Handle volume, host::PassThrough& request) override;
    bool send_direct(host::Handle volume, host::PassThrough& request) override;
    void flush(host::Handle volume) override;
    // One trace line for both: the command's, marked flushed.
    bool send_flushed(host::Handle volume, host::PassThrough& request) override;
    bool lock(host::Handle volume) override;
    bool unlock(host::Handle volume) override;
    void close(host::Handle volume) override;

private:
    // Runs the request on the letter's controller; `via` names the request form in the
    // trace. With `flushed` the volume is flushed after it whatever the outcome: the
    // command's trace line says so, or a flush note does when the request never reached
    // the device.
    bool execute(host::Handle volume, host::PassThrough& request, const char* via, bool flushed = false);

    struct OpenVolume {
        LetterOwner owner;
        std::uint64_t checked_generation = 0;  // bench generation of the last liveness check
    };

    // The volume of an open handle while its device is still the one it was opened on
    // (not unplugged or re-plugged since); nullopt for a dead or unknown handle.
    std::optional<LetterOwner> live(host::Handle volume);
    bool alive_locked(OpenVolume& v, const PluggedSnapshot& now);
    bool still_plugged(const LetterOwner& owner);
    void note(const LetterOwner& owner, const char* event);

    HostContext& ctx_;
    std::mutex mutex_;
    std::map<host::Handle, OpenVolume> open_;
    std::map<char, host::Handle> locks_;  // letter -> the handle holding its volume lock
};

}  // namespace wqx::sim
