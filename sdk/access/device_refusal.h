// The last command a unit refused: what it answered, kept for the caller that reports
// the failure of the operation it belonged to.
#pragma once

#include <cstdint>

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
// The refusal noted since the last call, once; false when there was none.
bool TakeRefusal(Refusal& refusal);

}  // namespace wqx::access
