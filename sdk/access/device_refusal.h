// What a caller's device calls met, kept for the caller that reports the failure of the
// operation they belonged to: the last command a unit refused (what it answered) and the
// last device whose wait for another program ran out. Each thread keeps its own, so that
// callers working on several devices at once each learn their own device's; a worker the
// library starts for a caller notes into its caller's.
#pragma once

#include <cstdint>
#include <memory>

#include "host/host.h"

namespace wqx::access {

struct Refusal {
    std::uint8_t status = 0, sense_key = 0, asc = 0, ascq = 0;
};

// Keeps what a unit answered when it answered with a status other than GOOD; a request
// that never reached a unit (status 0) leaves nothing.
void NoteRefusal(const Refusal& answer);
inline void NoteRefusal(const host::PassThrough& request) {
    NoteRefusal(Refusal{request.scsi_status, request.sense_key, request.asc, request.ascq});
}
// The calling thread's refusal noted since the last call, once; false when there was none.
bool TakeRefusal(Refusal& refusal);

// The device whose wait ran out; the last noted since the last take, once (0: none).
void NoteBusyDevice(char letter);
char TakeBusyDevice();

// Where the calling thread's refusals and busy devices are kept.
struct RefusalRecord;
std::shared_ptr<RefusalRecord> CurrentRefusalRecord();
// Makes the calling thread (a worker started for a caller) keep its refusals in the
// caller's `record` from now on.
void UseRefusalRecord(std::shared_ptr<RefusalRecord> record);

}  // namespace wqx::access
