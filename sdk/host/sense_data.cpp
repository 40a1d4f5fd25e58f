#include "host/sense_data.h"

namespace wqx::host {

SenseFields decode_sense_fields(const std::uint8_t* sense, std::uint8_t length) {
    SenseFields f;
    if (sense == nullptr || length < 2) return f;
    const std::uint8_t code = sense[0] & 0x7F;
    if ((code == 0x70 || code == 0x71) && length >= 14) {
        f = {static_cast<std::uint8_t>(sense[2] & 0x0F), sense[12], sense[13]};
    } else if ((code == 0x72 || code == 0x73) && length >= 4) {
        f = {static_cast<std::uint8_t>(sense[1] & 0x0F), sense[2], sense[3]};
    }
    return f;
}

}  // namespace wqx::host
