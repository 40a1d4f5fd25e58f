#include "access/device_refusal.h"

#include <mutex>
#include <optional>
#include <utility>

namespace wqx::access {

// A worker may note into its caller's record while the caller takes from it.
struct RefusalRecord {
    std::mutex mutex;
    std::optional<Refusal> last;
    char busy = 0;
};

namespace {

std::shared_ptr<RefusalRecord>& this_thread_record() {
    thread_local std::shared_ptr<RefusalRecord> record = std::make_shared<RefusalRecord>();
    return record;
}

}  // namespace

void NoteRefusal(const Refusal& answer) {
    if (answer.status == 0) return;
    RefusalRecord& r = *this_thread_record();
    const std::lock_guard lock(r.mutex);
    r.last = answer;
}

bool TakeRefusal(Refusal& refusal) {
    RefusalRecord& r = *this_thread_record();
    const std::lock_guard lock(r.mutex);
    if (!r.last) return false;
    refusal = *r.last;
    r.last.reset();
    return true;
}

void NoteBusyDevice(char letter) {
    RefusalRecord& r = *this_thread_record();
    const std::lock_guard lock(r.mutex);
    r.busy = letter;
}

char TakeBusyDevice() {
    RefusalRecord& r = *this_thread_record();
    const std::lock_guard lock(r.mutex);
    return std::exchange(r.busy, 0);
}

std::shared_ptr<RefusalRecord> CurrentRefusalRecord() { return this_thread_record(); }

void UseRefusalRecord(std::shared_ptr<RefusalRecord> record) {
    if (record) this_thread_record() = std::move(record);
}

}  // namespace wqx::access
