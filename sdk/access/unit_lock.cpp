#include "access/unit_lock.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "access/access_state.h"
#include "access/device_refusal.h"
#include "access/letters.h"
#include "host/host.h"

namespace wqx::access {

namespace {

struct Hold {
    std::thread::id owner;
    int depth = 0;
    host::Handle device = host::kInvalidHandle;  // the hold between processes
};

struct DeviceWait {
    std::mutex mutex;
    std::uint32_t wait_ms = kDefaultDeviceWaitMs;
    DeviceWaitNotice notice = nullptr;
    void* context = nullptr;
};

DeviceWait& device_wait() {
    static DeviceWait w;
    return w;
}

// The host's hold of the device behind `letter`: at once when nobody else has it, else
// after telling whoever listens that the caller waits.
host::Handle HoldDevice(char letter) {
    host::DeviceLocks& devices = host::current().device_locks();
    host::Handle hold = devices.acquire(letter, 0);
    if (is_valid(hold)) return hold;
    DeviceWait& w = device_wait();
    std::unique_lock guard(w.mutex);
    const std::uint32_t wait_ms = w.wait_ms;
    const DeviceWaitNotice notice = w.notice;
    void* const context = w.context;
    guard.unlock();
    if (notice != nullptr) notice(context, letter, wait_ms);
    if (wait_ms > 0) hold = devices.acquire(letter, wait_ms);
    if (!is_valid(hold)) NoteBusyDevice(letter);
    return hold;
}

struct UnitLocks {
    std::mutex mutex;
    std::condition_variable released;
    // By device key. Entries stay (a waiter keeps a reference); there are as many as
    // devices and letters ever met.
    std::map<std::string, Hold> holds;
    std::array<std::string, 26> serial_of{};  // per letter, as the last listing saw it
    // The holds each thread took, newest last: the letter and the key it was taken under
    // (a listing may learn the letter's device meanwhile). A thread's entry goes with its
    // last hold. Not thread_local: on mingw-w64 a thread_local vector's destructor ran at
    // a worker thread's end on storage already freed, and the program crashed there.
    std::map<std::thread::id, std::vector<std::pair<char, std::string>>> taken;
};

UnitLocks& locks() {
    static UnitLocks l;
    return l;
}

// "#serial" for a letter of a known device, else the letter itself.
std::string DeviceKey(const UnitLocks& l, char letter) {
    const std::string& serial = l.serial_of[static_cast<std::size_t>(letter - 'A')];
    return serial.empty() ? std::string(1, letter) : "#" + serial;
}

}  // namespace

bool AcquireUnit(char letter) {
    letter = UpperLetter(letter);
    if (!IsDriveLetter(letter)) return true;
    UnitLocks& l = locks();
    std::unique_lock guard(l.mutex);
    const std::string key = DeviceKey(l, letter);
    const auto self = std::this_thread::get_id();
    Hold& hold = l.holds[key];
    l.released.wait(guard, [&] { return hold.depth == 0 || hold.owner == self; });
    hold.owner = self;
    if (++hold.depth == 1) {
        // The other threads wait for this one meanwhile: the hold is taken in-process.
        guard.unlock();
        const host::Handle device = HoldDevice(letter);
        guard.lock();
        if (!is_valid(device)) {
            hold.depth = 0;
            hold.owner = {};
            l.released.notify_all();
            return false;
        }
        hold.device = device;
    }
    l.taken[self].emplace_back(letter, key);
    return true;
}

void ReleaseUnit(char letter) {
    letter = UpperLetter(letter);
    UnitLocks& l = locks();
    std::lock_guard guard(l.mutex);
    const auto mine = l.taken.find(std::this_thread::get_id());
    if (mine == l.taken.end()) return;
    auto& list = mine->second;
    const auto it = std::find_if(list.rbegin(), list.rend(), [&](const auto& t) { return t.first == letter; });
    if (it == list.rend()) return;
    const std::string key = it->second;
    list.erase(std::next(it).base());
    if (list.empty()) l.taken.erase(mine);
    const auto hold = l.holds.find(key);
    if (hold == l.holds.end() || hold->second.depth == 0 || --hold->second.depth > 0) return;
    hold->second.owner = {};
    host::current().device_locks().release(std::exchange(hold->second.device, host::kInvalidHandle));
    l.released.notify_all();
}

void NoteUnitDevice(char letter, std::string_view serial) {
    letter = UpperLetter(letter);
    if (!IsDriveLetter(letter)) return;
    UnitLocks& l = locks();
    std::lock_guard guard(l.mutex);
    l.serial_of[static_cast<std::size_t>(letter - 'A')] = std::string(serial);
}

void SetDeviceWait(std::uint32_t wait_ms, DeviceWaitNotice notice, void* context) {
    DeviceWait& w = device_wait();
    std::lock_guard guard(w.mutex);
    w.wait_ms = wait_ms;
    w.notice = notice;
    w.context = context;
}


}  // namespace wqx::access
