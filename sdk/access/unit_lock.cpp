#include "access/unit_lock.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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
    // By device key. Entries stay (a waiter keeps a reference); there are as many as
    // devices and letters ever met.
    std::map<std::string, Hold> holds;
    std::array<std::string, 26> serial_of{};  // per letter, as the last listing saw it
};

UnitLocks& locks() {
    static UnitLocks l;
    return l;
}

// The holds this thread took, newest last: the letter and the key it was taken under
// (a listing may learn the letter's device meanwhile).
std::vector<std::pair<char, std::string>>& taken() {
    thread_local std::vector<std::pair<char, std::string>> t;
    return t;
}

// "#serial" for a letter of a known device, else the letter itself.
std::string DeviceKey(const UnitLocks& l, char letter) {
    const std::string& serial = l.serial_of[static_cast<std::size_t>(letter - 'A')];
    return serial.empty() ? std::string(1, letter) : "#" + serial;
}

}  // namespace

void AcquireUnit(char letter) {
    letter = UpperLetter(letter);
    if (!IsDriveLetter(letter)) return;
    UnitLocks& l = locks();
    std::unique_lock guard(l.mutex);
    const std::string key = DeviceKey(l, letter);
    const auto self = std::this_thread::get_id();
    Hold& hold = l.holds[key];
    l.released.wait(guard, [&] { return hold.depth == 0 || hold.owner == self; });
    hold.owner = self;
    ++hold.depth;
    taken().emplace_back(letter, key);
}

void ReleaseUnit(char letter) {
    letter = UpperLetter(letter);
    auto& mine = taken();
    const auto it = std::find_if(mine.rbegin(), mine.rend(), [&](const auto& t) { return t.first == letter; });
    if (it == mine.rend()) return;
    const std::string key = it->second;
    mine.erase(std::next(it).base());
    UnitLocks& l = locks();
    std::lock_guard guard(l.mutex);
    const auto hold = l.holds.find(key);
    if (hold == l.holds.end() || hold->second.depth == 0 || --hold->second.depth > 0) return;
    hold->second.owner = {};
    l.released.notify_all();
}

void NoteUnitDevice(char letter, std::string_view serial) {
    letter = UpperLetter(letter);
    if (!IsDriveLetter(letter)) return;
    UnitLocks& l = locks();
    std::lock_guard guard(l.mutex);
    l.serial_of[static_cast<std::size_t>(letter - 'A')] = std::string(serial);
}

}  // namespace wqx::access
