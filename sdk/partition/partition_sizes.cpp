// SetPartitionSizes: a CD-ROM size, a reserved size and a third size written straight
// into the configuration blocks, and the hidden file system formatted afterwards.
//
// A (CD-ROM) and B (reserved) count 1,024-sector units, C (the hex area, and on newer
// controllers a partition size) sectors; the newer controllers' rest is taken in
// sectors throughout: N - (A + B) x 1,024 - C.
#include <cstdint>

#include "access/disk_frame.h"
#include "access/family_table.h"
#include "common/byte_order.h"
#include "host/host.h"
#include "partition/device_sectors.h"
#include "partition/layout_fields.h"
#include "partition/layout_records.h"
#include "partition/mode_change.h"
#include "security/wpro_block.h"
#include "wqx/codes.h"
#include "wqx/partition.h"
#include "wqx/reserved.h"

namespace wqx::partition {

namespace {

constexpr int kSet = WQX_SETUP_DONE;
constexpr int kSetCdromKept = WQX_SETUP_CDROM_KEPT;
constexpr int kFailed = 0;
constexpr std::uint32_t kReloadSettleMs = 2000;
// Older controllers: bit 2 of CID 397 goes with the CD-ROM unit.
constexpr std::uint8_t kOlderCdromLunBit = 0x04;
constexpr std::uint8_t kOlderTwoLuns = 2;

struct Sizes {
    std::uint32_t cdrom = 0;     // A, 1,024-sector units
    std::uint32_t reserved = 0;  // B, 1,024-sector units
    std::uint32_t third = 0;     // C, sectors
};

using common::StoreBe16;

void EditNewer(BlockCopies& c, const Sizes& s, std::uint64_t rest) {
    std::uint8_t* lun = c.cid.data() + cid::kLunConfig;
    std::uint8_t* block = c.block();
    const auto lun_zero_disk = [&] { lun[2] = static_cast<std::uint8_t>((lun[2] & 0xF2) | 0x30); };
    if (s.cdrom != 0) {
        lun[0] = 1;
        lun_zero_disk();
        lun[3] = cid::kUnusedLunByte;
        if (s.third == 0) {
            lun[1] &= 0xF4;
            Fill(block, security::wpro::kPasswordFlag, security::wpro::kHint - 1, 0);
        } else {
            lun[1] |= 0x0D;
            PutBe32(block + wpro_sizes::kSizeB, s.third);
        }
        return;
    }
    if (s.third == 0) {
        lun[0] = 0;
        lun[1] &= 0xF0;
        lun[2] &= 0x5F;
        Fill(lun, 3, 6, 0);
        Fill(block, security::wpro::kPasswordFlag, security::wpro::kHint - 1, 0);
        Fill(block, wpro_sizes::kSizeA, security::wpro::kRetryCounter, 0);
        return;
    }
    lun[1] |= 0x0D;
    lun_zero_disk();
    if (rest == 0) lun[1] = 0x3E;
    PutBe32(block + wpro_sizes::kSizeA, s.third);
}

int WriteNewer(DiskInfo& dinfo, BlockCopies& c, const Sizes& s, std::uint64_t total) {
    const std::uint64_t used = (std::uint64_t{s.cdrom} + s.reserved) * kSizeUnit + s.third;
    EditNewer(c, s, used >= total ? 0 : total - used);
    c.WriteCid(dinfo);
    return c.WriteWpro(dinfo) != 0 ? kSetCdromKept : kFailed;
}

int WriteOlder(DiskInfo& dinfo, BlockCopies& c, const Sizes& s, std::uint64_t total, bool& cdrom_kept) {
    std::uint8_t* cid = c.cid.data();
    if (s.cdrom > 0) {
        cdrom_kept = cid[cid::kOlderCdrom] != 0;
        cid[cid::kOlderCdrom] = 1;
        cid[cid::kOlderSecondLun] |= kOlderCdromLunBit;
    } else {
        cid[cid::kOlderCdrom] = 0;
        cid[cid::kOlderSecondLun] &= static_cast<std::uint8_t>(~kOlderCdromLunBit);
    }
    StoreBe16(cid + cid::kReservedField, s.reserved);
    if (c.WriteCid(dinfo) == 0) return kFailed;

    std::uint8_t* block = c.block();
    const std::uint64_t units = (total - (std::uint64_t{s.cdrom} + s.reserved) * kSizeUnit) / kSizeUnit;
    block[wpro_sizes::kOlderLuns] = s.cdrom > 0 ? kOlderTwoLuns : 0;
    StoreBe16(block + wpro_sizes::kOlderUnitsLow, static_cast<std::uint32_t>(units & 0xFFFF));
    StoreBe16(block + wpro_sizes::kSizeA, s.cdrom);
    c.WriteWpro(dinfo);
    const bool reloaded = ReloadDeviceConfig(dinfo) != 0;
    host::current().clock().sleep_ms(kReloadSettleMs);
    return reloaded ? kSetCdromKept : kFailed;
}

// The blocks; kSetCdromKept (not yet told apart) on success, else kFailed.
int WriteSizes(char letter, const Sizes& s, bool& cdrom_kept) {
    access::DiskFrame frame(letter);
    if (!frame.opened()) return kFailed;
    DiskInfo& dinfo = frame.record();
    LayoutRecords records;
    const auto m = ReadLayout(dinfo, records);
    if (!m) return kFailed;
    if ((std::uint64_t{s.cdrom} + s.reserved) * kSizeUnit > m->total) return kFailed;
    BlockCopies c(records);
    if (access::IsNewerRecord(dinfo)) return WriteNewer(dinfo, c, s, m->total);
    return WriteOlder(dinfo, c, s, m->total, cdrom_kept);
}

int SetSizes(const Sizes& s, char letter) {
    bool cdrom_kept = false;
    int result = WriteSizes(letter, s, cdrom_kept);
    if (result != kFailed && std::uint64_t{s.reserved} * kSizeUnit > s.third) result = FSFormatDisk(s.third, letter);
    if (result == kFailed) return kFailed;
    return cdrom_kept ? kSetCdromKept : kSet;
}

}  // namespace

}  // namespace wqx::partition

extern "C" int SetPartitionSizes(uint32_t cdrom, uint32_t reserved, uint32_t third, char letter) {
    return wqx::partition::SetSizes({cdrom, reserved, third}, letter);
}
