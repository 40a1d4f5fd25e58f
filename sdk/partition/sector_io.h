// The sector access the formatter writes and reads through.
#pragma once

#include <cstdint>

namespace wqx::partition {

// `count` sectors of 512 bytes at `lba` of the unit. The device form sends them in
// 128-sector pieces and attempts every piece even after one has failed; true means that
// every piece succeeded. A read fills `data` only as far as it succeeded.
class SectorIo {
public:
    virtual ~SectorIo() = default;
    virtual bool write(std::uint32_t lba, std::uint32_t count, const std::uint8_t* data) = 0;
    virtual bool read(std::uint32_t lba, std::uint32_t count, std::uint8_t* data) = 0;
};

}  // namespace wqx::partition
