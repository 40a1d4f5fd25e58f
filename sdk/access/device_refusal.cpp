#include "access/device_refusal.h"

#include <mutex>
#include <optional>

namespace wqx::access {

namespace {

// Library-wide: an operation's commands may run on a worker thread while its caller
// waits for the outcome on its own.
std::mutex refusal_mutex;
std::optional<Refusal> last_refusal;

}  // namespace

void NoteRefusal(const Refusal& answer) {
    if (answer.status == 0) return;
    const std::lock_guard lock(refusal_mutex);
    last_refusal = answer;
}

bool TakeRefusal(Refusal& refusal) {
    const std::lock_guard lock(refusal_mutex);
    if (!last_refusal) return false;
    refusal = *last_refusal;
    last_refusal.reset();
    return true;
}

}  // namespace wqx::access
