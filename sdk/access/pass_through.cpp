#include "access/pass_through.h"

#include <algorithm>

#include "access/access_state.h"
#include "access/device_refusal.h"

namespace wqx::access {

bool SendPassThrough(host::Handle volume, const CommandBlock& cb, const PassThroughForm& form, void* buffer,
                     std::uint32_t length) {
    if (!is_valid(volume)) return false;
    host::PassThrough request;
    std::copy(std::begin(cb.bytes), std::end(cb.bytes), std::begin(request.cdb));
    request.cdb_length = form.cdb_length;
    request.direction = form.direction;
    request.buffer = buffer;
    request.length = length;
    request.timeout_seconds = form.timeout_seconds;
    request.buffered = form.buffered;
    request.path_id = 0;
    request.target_id = 1;
    request.lun = form.lun;
    host::Volumes& volumes = host::current().volumes();
    const bool ok = form.buffered ? volumes.send(volume, request) : volumes.send_flushed(volume, request);
    if (!ok) NoteRefusal(request);
    return ok;
}

}  // namespace wqx::access
