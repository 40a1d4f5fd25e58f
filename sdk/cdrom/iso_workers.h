// The workers UpdateISO starts. A worker posts its last message before it releases the
// device; a caller that must not go on (or exit) while the device is still held waits
// here.
#pragma once

namespace wqx::cdrom {

void EnterIsoWorker();
void LeaveIsoWorker();

// Returns once every worker that UpdateISO started has ended.
void WaitForIsoWorkers();
// Whether a worker that UpdateISO started has not ended yet.
bool IsoWorkersRunning();

}  // namespace wqx::cdrom
