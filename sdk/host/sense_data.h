// The sense key and additional sense code of fixed (0x70/0x71) and descriptor
// (0x72/0x73) sense data, whatever system carried it.
#pragma once

#include <cstdint>

namespace wqx::host {

struct SenseFields {
    std::uint8_t key = 0, asc = 0, ascq = 0;
};

// All zero when the bytes are too short or of another format.
SenseFields decode_sense_fields(const std::uint8_t* sense, std::uint8_t length);

}  // namespace wqx::host
