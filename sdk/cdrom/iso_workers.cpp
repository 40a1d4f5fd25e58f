#include "cdrom/iso_workers.h"

#include "host/worker_count.h"
#include "reserved/reserved_job.h"
#include "wqx/host.h"

namespace wqx::cdrom {

namespace {

host::WorkerCount& workers() {
    static host::WorkerCount w;
    return w;
}

}  // namespace

void EnterIsoWorker() { workers().enter(); }
void LeaveIsoWorker() { workers().leave(); }
void WaitForIsoWorkers() { workers().wait(); }
bool IsoWorkersRunning() { return workers().running(); }

}  // namespace wqx::cdrom

extern "C" {

WQX_API void WQXWaitForWorkers(void) {
    wqx::cdrom::WaitForIsoWorkers();
    wqx::reserved::WaitForReservedWorkers();
}

WQX_API int WQXWorkersRunning(void) {
    return wqx::cdrom::IsoWorkersRunning() || wqx::reserved::ReservedWorkersRunning() ? 1 : 0;
}

}  // extern "C"
