#include "access/unit_lock.h"

#include <array>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "access/letters.h"

namespace wqx::access {

namespace {

struct Hold {
    std::thread::id owner;
    int depth = 0;
};

struct UnitLocks {
    std::mutex mutex;
    std::condition_variable released;
    std::array<Hold, 26> holds{};
};

UnitLocks& locks() {
    static UnitLocks l;
    return l;
}

Hold* HoldOf(UnitLocks& l, char letter) {
    letter = UpperLetter(letter);
    return IsDriveLetter(letter) ? &l.holds[static_cast<std::size_t>(letter - 'A')] : nullptr;
}

}  // namespace

void AcquireUnit(char letter) {
    UnitLocks& l = locks();
    std::unique_lock guard(l.mutex);
    Hold* hold = HoldOf(l, letter);
    if (hold == nullptr) return;
    const auto self = std::this_thread::get_id();
    l.released.wait(guard, [&] { return hold->depth == 0 || hold->owner == self; });
    hold->owner = self;
    ++hold->depth;
}

void ReleaseUnit(char letter) {
    UnitLocks& l = locks();
    std::lock_guard guard(l.mutex);
    Hold* hold = HoldOf(l, letter);
    if (hold == nullptr || hold->depth == 0 || hold->owner != std::this_thread::get_id()) return;
    if (--hold->depth == 0) {
        hold->owner = {};
        l.released.notify_all();
    }
}

}  // namespace wqx::access
