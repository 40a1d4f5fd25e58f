// FormatPublicArea: one MBR and FAT volume from sector 0 over what the unit presents.
#include <algorithm>

#include "access/disk_frame.h"
#include "access/family_table.h"
#include "access/transport.h"
#include "partition/fat_layout.h"
#include "partition/format_run.h"
#include "partition/layout_fields.h"
#include "partition/layout_records.h"
#include "security/retry_limit.h"

namespace wqx::security {

namespace {

constexpr int kWholeUnitLock = 1;

// The run the records give: with a CD-ROM unit the older controllers' size in
// 1,024-sector units at WPRO 482-483, else the user area without the reserved area.
std::uint32_t RecordedRun(const DiskInfo& dinfo, partition::LayoutRecords& records, const partition::ModeReading& m) {
    using namespace partition;
    const bool older = !access::IsNewerRecord(dinfo);
    if (older && records.cid[cid::kOlderCdrom] != 0)
        return Be16(records.block() + wpro_sizes::kOlderUnitsLow) * kSizeUnit;
    return m.total - m.reserved_size;
}

}  // namespace

int FormatPublicAreaOf(char letter) {
    access::DiskFrame frame(letter, kWholeUnitLock);
    if (!frame.opened()) return 0;
    DiskInfo& dinfo = frame.record();
    partition::LayoutRecords records;
    const auto mode = partition::ReadLayout(dinfo, records);
    if (!mode) return 0;
    const std::uint32_t recorded = RecordedRun(dinfo, records, *mode);
    // After the wipe's login the unit shows the security partition, which is smaller
    // than the public area's run: the volume must end where the unit ends.
    const std::uint32_t last =
        access::ReadCapacity(dinfo.hAspiLibrary, dinfo.AdapterId, dinfo.TargetId, dinfo.hDisk, dinfo.Lun);
    if (last == 0) return 0;
    const std::uint32_t run = std::min(recorded, last + 1);
    return partition::MyFormat(dinfo, 0, run, partition::kSectorsPerTrack, "");
}

}  // namespace wqx::security
