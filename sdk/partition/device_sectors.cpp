#include "partition/device_sectors.h"

#include <cstddef>

#include "access/command_block.h"
#include "access/transport.h"
#include "wqx/partition.h"

namespace wqx::partition {

namespace {

constexpr std::uint8_t kSubReload = 0x2C;

// The count is narrowed to 16 bits, which loses nothing because Transfer passes at most 128.
CommandBlock SectorCommand(std::uint8_t op, std::uint32_t lba, std::uint32_t count) {
    CommandBlock cb{};
    cb.bytes[0] = op;
    access::SetAddress(cb, lba);
    access::SetTransferLength(cb, static_cast<std::uint16_t>(count));
    return cb;
}

// Every piece is sent even after one failed, so a caller that ignores the result still
// gets as much of the transfer as the unit took.
int Transfer(const DiskInfo& dinfo, std::uint8_t op, std::uint32_t lba, std::uint32_t count, std::uint8_t* data) {
    // A count of zero needs no buffer: it sends no command and returns 1.
    if (count != 0 && data == nullptr) return 0;
    const int mode = op == access::kOpRead10 ? access::kModeDataIn : access::kModeDataOut;
    bool all = true;
    for (std::uint32_t done = 0; done < count; done += kDevicePieceSectors) {
        // A count of 300 goes out as 128, 128 and 44 sectors, at lba, lba + 128 and lba + 256.
        const std::uint32_t n = count - done < kDevicePieceSectors ? count - done : kDevicePieceSectors;
        const CommandBlock cb = SectorCommand(op, lba + done, n);
        // Widened before multiplying: a 32-bit byte offset would wrap at 8,388,608 sectors (4
        // GiB).
        if (access::SCSICommandProcess(&dinfo, mode, cb, data + std::size_t{done} * access::kSectorSize,
                                       n * access::kSectorSize) == 0)
            all = false;
    }
    return all ? 1 : 0;
}

}  // namespace

int ReadSectors(const DiskInfo& dinfo, std::uint32_t lba, std::uint32_t count, void* buffer) {
    return Transfer(dinfo, access::kOpRead10, lba, count, static_cast<std::uint8_t*>(buffer));
}

int WriteSectors(const DiskInfo& dinfo, std::uint32_t lba, std::uint32_t count, const void* buffer) {
    // Data-out: the buffer is only read.
    return Transfer(dinfo, access::kOpWrite10, lba, count, static_cast<std::uint8_t*>(const_cast<void*>(buffer)));
}

int ReloadDeviceConfig(const DiskInfo& dinfo) {
    return access::SCSICommandProcess(&dinfo, access::kModeDataIn,
                                      access::VendorCommand(access::kOpVendorRead, kSubReload, 0), nullptr, 0);
}

namespace {

// A caller's run is checked against the unit's size (READ CAPACITY) before its buffer is
// touched: the unit would refuse only the pieces past its end, and a count larger than
// the caller's buffer would run over it.
bool InsideUnit(const DiskInfo& dinfo, std::uint32_t lba, std::uint32_t count) {
    const std::uint32_t last =
        access::ReadCapacity(dinfo.hAspiLibrary, dinfo.AdapterId, dinfo.TargetId, dinfo.hDisk, dinfo.Lun);
    return last != 0 && std::uint64_t{lba} + count <= std::uint64_t{last} + 1;
}

}  // namespace

}  // namespace wqx::partition

extern "C" {

int ReadSectors(DiskInfo* record, uint32_t lba, uint32_t count, void* buffer) {
    if (record == nullptr || !wqx::partition::InsideUnit(*record, lba, count)) return 0;
    return wqx::partition::ReadSectors(*record, lba, count, buffer);
}

int WriteSectors(DiskInfo* record, uint32_t lba, uint32_t count, const void* buffer) {
    if (record == nullptr || !wqx::partition::InsideUnit(*record, lba, count)) return 0;
    return wqx::partition::WriteSectors(*record, lba, count, buffer);
}

int ReloadDeviceConfig(DiskInfo* record) { return record != nullptr ? wqx::partition::ReloadDeviceConfig(*record) : 0; }

}  // extern "C"
