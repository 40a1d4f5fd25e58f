// FormatPublicDisk: the public partition of the current layout gets a fresh MBR and
// FAT volume, reached through a flat working configuration of its own; the saved
// configuration goes back afterwards, whatever happened in between.
//
// The run is the public partition as the layout places it in the flat space, and only
// that: the runs the configuration fields would give directly reach past the flat
// space, or over the security partition, in some layouts.
#include <optional>

#include "access/disk_frame.h"
#include "access/family_table.h"
#include "host/host.h"
#include "partition/device_sectors.h"
#include "partition/fat_layout.h"
#include "partition/format_run.h"
#include "partition/layout_fields.h"
#include "partition/layout_records.h"
#include "partition/mode_change.h"
#include "partition/mode_plan.h"
#include "wqx/partition.h"

namespace wqx::partition {

namespace {

constexpr int kWholeUnitLock = 1;
constexpr std::uint32_t kReloadSettleMs = 300;

std::optional<Region> PublicRegion(const ModeReading& m, Generation generation) {
    const ModeSizes sizes{m.public_size, m.security_size, m.independent_size};
    // Mode 0's one disk is the public partition.
    const int index = m.mode == WQX_MODE_PUBLIC_ONLY ? WQX_REGION_INDEPENDENT : WQX_REGION_PUBLIC;
    return RegionToReformat(m.mode, index, sizes, m.total - m.reserved_size, generation);
}

// Flat: no CD-ROM unit, one LUN, no sizes. Older controllers get an empty block; newer
// ones the flat LUN configuration and no partition sizes, their reserved size kept.
void EditWorking(BlockCopies& w, bool newer) {
    if (!newer) {
        w.cid[cid::kOlderCdrom] = 0;
        Fill(w.block(), 0, security::wpro::kBlockSize - 1, 0);
        return;
    }
    SetLunConfig(w.cid.data(), kFlatLun0, kFlatLun1, kFlatLun2);
    Fill(w.block(), wpro_sizes::kSizeA, wpro_sizes::kSizeB + 3, 0);
}

bool Apply(DiskInfo& dinfo, BlockCopies& copies) {
    // Both blocks are always sent: the saved copies must go back even after one failed.
    const bool cid_written = copies.WriteCid(dinfo) != 0;
    const bool written = copies.WriteWpro(dinfo) != 0 && cid_written;
    const bool reloaded = ReloadDeviceConfig(dinfo) != 0;
    host::current().clock().sleep_ms(kReloadSettleMs);
    return written && reloaded;
}

int FormatPublic(char letter) {
    access::DiskFrame frame(letter, kWholeUnitLock);
    if (!frame.opened()) return 0;
    DiskInfo& dinfo = frame.record();
    const bool newer = access::IsNewerRecord(dinfo);
    LayoutRecords records;
    const auto m = ReadLayout(dinfo, records);
    if (!m) return 0;
    const auto region = PublicRegion(*m, RecordGeneration(dinfo));
    if (!region) return 0;

    BlockCopies untouched(records);
    BlockCopies working(records);
    EditWorking(working, newer);
    const bool flat = Apply(dinfo, working);
    const bool formatted = flat && MyFormat(dinfo, region->start, region->length, kSectorsPerTrack, "") == 1;
    const bool restored = Apply(dinfo, untouched);
    return flat && formatted && restored ? 1 : 0;
}

}  // namespace

}  // namespace wqx::partition

extern "C" int FormatPublicDisk(char letter) { return wqx::partition::FormatPublic(letter); }
