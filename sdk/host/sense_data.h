// The sense key and additional sense code of fixed (0x70/0x71) and descriptor
// (0x72/0x73) sense data, whatever system carried it, and the names people know
// them by.
#pragma once

#include <cstdint>

namespace wqx::host {

struct SenseFields {
    std::uint8_t key = 0, asc = 0, ascq = 0;
};

// What the bytes hold: a short fixed-format block keeps its key, and the additional
// length bounds the codes; all zero for another format.
SenseFields decode_sense_fields(const std::uint8_t* sense, std::uint8_t length);

// The standard names: "CHECK CONDITION", "ILLEGAL REQUEST", "Invalid command operation
// code". An empty text for a value the table does not know (a reserved status, a
// vendor's additional sense code).
const char* scsi_status_name(std::uint8_t status);
const char* sense_key_name(std::uint8_t key);
const char* additional_sense_name(std::uint8_t asc, std::uint8_t ascq);

}  // namespace wqx::host
