// Sectors of a unit through READ(10) / WRITE(10) on an open record, and the formatter's
// sector access bound to such a record.
#pragma once

#include <cstdint>

#include "partition/sector_io.h"
#include "wqx/types.h"

namespace wqx::partition {

// One READ(10) / WRITE(10) carries at most 64 KiB.
inline constexpr std::uint32_t kDevicePieceSectors = 128;

// See wqx/partition.h.
int ReadSectors(const DiskInfo& dinfo, std::uint32_t lba, std::uint32_t count, void* buffer);
int WriteSectors(const DiskInfo& dinfo, std::uint32_t lba, std::uint32_t count, const void* buffer);

// 0xF0 0x2C without data: the controller derives its units from the stored blocks again.
int ReloadDeviceConfig(const DiskInfo& dinfo);

class RecordSectorIo final : public SectorIo {
public:
    explicit RecordSectorIo(const DiskInfo& dinfo) : dinfo_(dinfo) {}
    bool write(std::uint32_t lba, std::uint32_t count, const std::uint8_t* data) override {
        return WriteSectors(dinfo_, lba, count, data) != 0;
    }
    bool read(std::uint32_t lba, std::uint32_t count, std::uint8_t* data) override {
        return ReadSectors(dinfo_, lba, count, data) != 0;
    }

private:
    const DiskInfo& dinfo_;
};

}  // namespace wqx::partition
