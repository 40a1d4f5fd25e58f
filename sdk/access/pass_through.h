// The pass-through request as the command logic builds it; the host lays it out.
#pragma once

#include <cstdint>

#include "host/host.h"
#include "wqx/types.h"

namespace wqx::access {

struct PassThroughForm {
    std::uint8_t cdb_length = 16;
    host::DataDirection direction = host::DataDirection::In;
    std::uint32_t timeout_seconds = 0;
    bool buffered = false;  // the data travels inside the request (INQUIRY, READ CAPACITY)
    std::uint8_t lun = 0;
};

// Sends one request on `volume`; nothing is sent when the handle is invalid. The direct
// form is followed by a flush of the volume whatever the outcome.
bool SendPassThrough(host::Handle volume, const CommandBlock& cb, const PassThroughForm& form, void* buffer,
                     std::uint32_t length);

}  // namespace wqx::access
