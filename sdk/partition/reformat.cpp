// ReFormatPartition: one region of the current layout gets a fresh MBR and FAT volume,
// everything else of the device stays as it was.
//
// The region is reached in a flat working configuration. Newer controllers keep their
// units in the LUN configuration, so theirs is set flat too (as the mode change does);
// otherwise a two-LUN layout without sizes would leave the second LUN empty and the
// regions would not lie where the mode change put them.
#include <algorithm>

#include "access/disk_frame.h"
#include "access/family_table.h"
#include "partition/device_sectors.h"
#include "partition/fat_layout.h"
#include "partition/format_run.h"
#include "partition/layout_fields.h"
#include "partition/layout_records.h"
#include "partition/mode_change.h"
#include "partition/read_only_units.h"
#include "wqx/codes.h"
#include "wqx/partition.h"

namespace wqx::partition {

namespace {

// Sizes fields, password and layout markers cleared; the LUN bytes of the older
// controllers too.
void EditWorking(BlockCopies& w, bool newer) {
    Fill(w.block(), security::wpro::kPasswordFlag, 502, 0);
    w.cid[cid::kOlderCdrom] = 0;
    w.cid[cid::kOlderSecondLun] = 0;
    if (!newer) return;
    SetLunConfig(w.cid.data(), kFlatLun0, kFlatLun1, kFlatLun2);
}

void WriteBlocks(DiskInfo& dinfo, BlockCopies& copies) {
    if (access::CurrentFamily().lun_config_in_wpro)
        std::copy_n(copies.block(), security::wpro::kBlockSize, copies.cid.begin() + cid::kWproSector);
    copies.WriteCid(dinfo);
    copies.WriteWpro(dinfo);
    ReloadDeviceConfig(dinfo);
}

int Reformat(char letter, int index) {
    const ModeReading m = CurrentMode(letter);
    if (m.write_protect != 0) return WQX_RESULT_WRITE_PROTECTED;
    if (m.mode > WQX_MODE_CDROM_PUBLIC_SECURITY) return WQX_RESULT_MODE_NOT_SUPPORTED;

    access::DiskFrame frame(letter);
    if (!frame.opened() || frame.lock_result() == 0) return WQX_RESULT_DISK_NOT_OPENED;
    DiskInfo& dinfo = frame.record();
    const bool newer = access::IsNewerRecord(dinfo);
    const std::uint32_t available = m.total - m.reserved_size;
    const ModeSizes sizes{m.public_size, m.security_size, m.independent_size};
    const auto region =
        RegionToReformat(m.mode, index, sizes, available, RecordGeneration(dinfo));

    // Blocks that could not be read are never written back in place of the device's own.
    LayoutRecords records;
    if (!ReadLayoutRecords(dinfo, records, false)) return WQX_RESULT_FAIL;
    if (HasReadOnlyUnit(records, newer)) return WQX_RESULT_WRITE_PROTECTED;
    BlockCopies untouched(records);
    BlockCopies working(records);
    EditWorking(working, newer);
    WriteBlocks(dinfo, working);
    if (region) MyFormat(dinfo, region->start, region->length, kSectorsPerTrack, "");
    // The configuration goes back whatever the formatting did.
    WriteBlocks(dinfo, untouched);
    return region ? WQX_RESULT_SUCCESS : WQX_RESULT_REGION_NOT_PRESENT;
}

}  // namespace

}  // namespace wqx::partition

extern "C" int ReFormatPartition(char letter, int region) { return wqx::partition::Reformat(letter, region); }
