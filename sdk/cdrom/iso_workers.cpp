/*
 * Counts the running workers under one mutex so that a caller can block until none is left.
 * LaunchWorker enters before it creates the thread; otherwise a waiter could see 0 and return too
 * early. Each enter needs exactly one leave, also when the thread cannot be started.
 */
#include "cdrom/iso_workers.h"

#include "wqx/host.h"

#include <condition_variable>
#include <mutex>

namespace wqx::cdrom {

namespace {

struct Workers {
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
};

Workers& workers() {
    static Workers w;
    return w;
}

}  // namespace

void EnterIsoWorker() {
    const std::lock_guard lock(workers().mutex);
    ++workers().running;
}

void LeaveIsoWorker() {
    Workers& w = workers();
    const std::lock_guard lock(w.mutex);
    if (--w.running == 0) w.ended.notify_all();
}

void WaitForIsoWorkers() {
    Workers& w = workers();
    std::unique_lock lock(w.mutex);
    w.ended.wait(lock, [&w] { return w.running == 0; });
}

bool IsoWorkersRunning() {
    Workers& w = workers();
    const std::lock_guard lock(w.mutex);
    return w.running != 0;
}

}  // namespace wqx::cdrom

extern "C" WQX_API void WQXWaitForWorkers(void) { wqx::cdrom::WaitForIsoWorkers(); }
