#include "host/sense_data.h"

#include <algorithm>

namespace wqx::host {

SenseFields decode_sense_fields(const std::uint8_t* sense, std::uint8_t length) {
    SenseFields f;
    if (sense == nullptr || length < 2) return f;
    const std::uint8_t code = sense[0] & 0x7F;
    if (code == 0x70 || code == 0x71) {
        if (length > 2) f.key = sense[2] & 0x0F;
        // The additional length (byte 7) bounds what follows it.
        const unsigned usable = length > 7 ? std::min<unsigned>(length, 8u + sense[7]) : length;
        if (usable > 12) f.asc = sense[12];
        if (usable > 13) f.ascq = sense[13];
    } else if (code == 0x72 || code == 0x73) {
        f.key = sense[1] & 0x0F;
        if (length > 2) f.asc = sense[2];
        if (length > 3) f.ascq = sense[3];
    }
    return f;
}

}  // namespace wqx::host
