#include "sim/machine/sim_volumes.h"

#include <cctype>

namespace wqx::sim {

namespace {

Direction direction_of(host::DataDirection d) {
    switch (d) {
    case host::DataDirection::In:
        return Direction::In;
    case host::DataDirection::Out:
        return Direction::Out;
    case host::DataDirection::None:
        return Direction::None;
    }
    return Direction::None;
}

constexpr std::uint8_t kStatusGood = 0x00;
constexpr std::uint8_t kStatusCheckCondition = 0x02;

}  // namespace

host::Handle SimVolumes::open(char letter) {
    return ctx_.guarded(host::kInvalidHandle, [&] {
        const auto snapshot = ctx_.plugged.current();
        const auto owner = snapshot->find_letter(letter);
        if (!owner) {
            ctx_.set_error(error::kFileNotFound);
            return host::kInvalidHandle;
        }
        const host::Handle h = ctx_.handles.next();
        std::lock_guard lock(mutex_);
        open_[h] = OpenVolume{*owner, snapshot->generation};
        return h;
    });
}

bool SimVolumes::alive_locked(OpenVolume& v, const PluggedSnapshot& now) {
    if (v.checked_generation == now.generation) return true;
    const BenchDevice* d = now.find(v.owner.device_id);
    if (!d || d->plug_order != v.owner.plug_order) return false;
    v.checked_generation = now.generation;
    return true;
}

std::optional<LetterOwner> SimVolumes::live(host::Handle volume) {
    const std::uint64_t generation = ctx_.bench.generation();
    std::unique_lock lock(mutex_);
    auto it = open_.find(volume);
    if (it == open_.end()) {
        ctx_.set_error(error::kInvalidHandle);
        return std::nullopt;
    }
    if (it->second.checked_generation == generation) return it->second.owner;
    lock.unlock();
    const auto snapshot = ctx_.plugged.current();
    lock.lock();
    it = open_.find(volume);
    if (it == open_.end() || !alive_locked(it->second, *snapshot)) {
        ctx_.set_error(error::kDeviceNotConnected);
        return std::nullopt;
    }
    return it->second.owner;
}

bool SimVolumes::execute(host::Handle volume, host::PassThrough& request, const char* via, bool flushed) {
    bool traced = false;
    const bool ok = ctx_.guarded(false, [&] {
        const auto owner = live(volume);
        if (!owner) return false;
        if (request.cdb_length > sizeof request.cdb ||
            (request.length != 0 && request.buffer == nullptr && request.direction != host::DataDirection::None)) {
            ctx_.set_error(error::kInvalidParameter);
            return false;
        }

        Command command;
        command.cdb = std::span<const std::uint8_t>(request.cdb, request.cdb_length);
        command.lun = owner->unit.lun;
        command.direction = direction_of(request.direction);
        if (command.direction != Direction::None)
            command.data = std::span<std::uint8_t>(static_cast<std::uint8_t*>(request.buffer), request.length);

        const TransportInfo info{request.timeout_seconds, request.buffered, via, ctx_.clock.now_ms(), flushed};
        const Outcome outcome = ctx_.bench.controller(owner->device_id).execute(command, info);
        traced = true;

        request.scsi_status = outcome.good ? kStatusGood : kStatusCheckCondition;
        request.sense_key = outcome.sense.key;
        request.asc = outcome.sense.asc;
        request.ascq = outcome.sense.ascq;
        if (!outcome.good) ctx_.set_error(error::kIoDevice);
        return outcome.good;
    });
    if (flushed && !traced) flush(volume);
    return ok;
}

bool SimVolumes::send(host::Handle volume, host::PassThrough& request) { return execute(volume, request, "spt"); }

bool SimVolumes::send_flushed(host::Handle volume, host::PassThrough& request) {
    return execute(volume, request, "spt", true);
}

bool SimVolumes::send_direct(host::Handle volume, host::PassThrough& request) {
    if (request.buffered) {
        ctx_.set_error(error::kInvalidParameter);
        return false;
    }
    const bool ok = execute(volume, request, "sptd", true);
    // The direct request asks for no sense data.
    request.sense_key = request.asc = request.ascq = 0;
    return ok;
}

// The bench writes through, so there is nothing to flush; the trace shows that the
// library asked, which a test of the flush before an unlock reads.
void SimVolumes::flush(host::Handle volume) {
    ctx_.guarded(false, [&] {
        const auto owner = live(volume);
        if (owner) note(*owner, "flush");
        return owner.has_value();
    });
}

bool SimVolumes::still_plugged(const LetterOwner& owner) {
    const auto snapshot = ctx_.plugged.current();
    const BenchDevice* d = snapshot->find(owner.device_id);
    return d && d->plug_order == owner.plug_order;
}

void SimVolumes::note(const LetterOwner& owner, const char* event) {
    ctx_.bench.controller(owner.device_id).note(event, ctx_.clock.now_ms());
}

bool SimVolumes::lock(host::Handle volume) {
    return ctx_.guarded(false, [&] {
        const auto owner = live(volume);
        if (!owner) return false;
        const auto snapshot = ctx_.plugged.current();
        {
            std::lock_guard lock(mutex_);
            auto held = locks_.find(owner->unit.letter);
            if (held != locks_.end() && held->second == volume) return true;
            if (held != locks_.end()) {
                // A lock dies with its handle's device; only a live holder refuses.
                auto holder = open_.find(held->second);
                if (holder != open_.end() && alive_locked(holder->second, *snapshot)) {
                    ctx_.set_error(error::kAccessDenied);
                    return false;
                }
            }
            locks_[owner->unit.letter] = volume;
        }
        note(*owner, "lock");
        return true;
    });
}

bool SimVolumes::unlock(host::Handle volume) {
    return ctx_.guarded(false, [&] {
        const auto owner = live(volume);
        if (!owner) return false;
        {
            std::lock_guard lock(mutex_);
            auto held = locks_.find(owner->unit.letter);
            if (held == locks_.end() || held->second != volume) {
                ctx_.set_error(error::kNotLocked);
                return false;
            }
            locks_.erase(held);
        }
        note(*owner, "unlock");
        return true;
    });
}

void SimVolumes::close(host::Handle volume) {
    ctx_.guarded(false, [&] {
        std::optional<LetterOwner> released;
        {
            std::lock_guard lock(mutex_);
            auto it = open_.find(volume);
            if (it == open_.end()) return false;
            auto held = locks_.find(it->second.owner.unit.letter);
            if (held != locks_.end() && held->second == volume) {
                released = it->second.owner;
                locks_.erase(held);
            }
            open_.erase(it);
        }
        // Closing a handle releases its lock, as on the real system; a device that is
        // gone has nothing to note.
        if (released && still_plugged(*released)) note(*released, "unlock");
        return true;
    });
}

}  // namespace wqx::sim
