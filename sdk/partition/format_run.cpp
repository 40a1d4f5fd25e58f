#include "partition/format_run.h"

#include "access/diagnostics.h"
#include "access/disk_frame.h"
#include "access/transport.h"
#include "host/host.h"
#include "partition/device_sectors.h"
#include "partition/fat_layout.h"
#include "partition/fat_writer.h"
#include "wqx/partition.h"

namespace wqx::partition {

namespace {

// Whole-unit formats lock the way every operation that rewrites a unit does.
constexpr int kWholeUnitLock = 1;

}  // namespace

// The layout is computed before the first write, so a run that cannot hold a volume returns 0 with
// the unit untouched. `tracks` is passed on as the sectors per track.
int MyFormat(const DiskInfo& dinfo, std::uint32_t start, std::uint32_t length, std::uint32_t tracks,
             std::string_view label) {
    const auto layout = ComputeFatLayout(start, length, tracks, label);
    if (!layout) return 0;
    // Decides the log line only; WriteFatVolume picks the writer from the layout's own type.
    if (UsesFat32Writer(length)) {
        access::DebugF("Lun= %d ,hDisk = %d\n", static_cast<int>(dinfo.Lun), static_cast<int>(dinfo.hDisk));
    }
    RecordSectorIo io(dinfo);
    return WriteFatVolume(io, *layout);
}

namespace {

bool MyFormatFits(std::uint32_t sectors, std::string_view label) {
    return ComputeFatLayout(0, sectors, kSectorsPerTrack, label).has_value();
}

int MyFormatWrite(DiskInfo& dinfo, std::uint32_t sectors, std::string_view label) {
    return MyFormat(dinfo, 0, sectors, kSectorsPerTrack, label);
}

}  // namespace

const UnitFormatter kMyFormatter{MyFormatFits, MyFormatWrite};

UnitFormatOutcome FormatWholeUnit(char letter, std::string_view label, const UnitFormatter& formatter) {
    FatLayout labelled;
    if (!ApplyVolumeLabel(labelled, label)) return {UnitFormat::BadLabel};
    access::DiskFrame frame(letter, kWholeUnitLock);
    if (!frame.opened()) return {UnitFormat::NotOpened};
    if (host::current().system().drive_type(letter) == host::DriveType::CdRom) return {UnitFormat::CdromUnit};
    DiskInfo& dinfo = frame.record();
    const std::uint32_t last =
        access::ReadCapacity(dinfo.hAspiLibrary, dinfo.AdapterId, dinfo.TargetId, dinfo.hDisk, dinfo.Lun);
    // The capacity query answers 0 when it fails; a unit of one sector cannot be formatted either.
    if (last == 0) return {UnitFormat::NoCapacity};
    const std::uint32_t sectors = last + 1;
    if (!formatter.fits(sectors, label)) return {UnitFormat::TooSmall, sectors};
    const int written = formatter.write(dinfo, sectors, label);
    return {written != 0 ? UnitFormat::Formatted : UnitFormat::WriteRefused, sectors};
}

int UnitFormatCode(UnitFormat result) {
    switch (result) {
    case UnitFormat::Formatted:
        return WQX_UNIT_FORMATTED;
    case UnitFormat::NotOpened:
        return WQX_UNIT_NOT_OPENED;
    case UnitFormat::CdromUnit:
        return WQX_UNIT_CDROM;
    case UnitFormat::NoCapacity:
        return WQX_UNIT_NO_CAPACITY;
    case UnitFormat::TooSmall:
        return WQX_UNIT_TOO_SMALL;
    case UnitFormat::BadLabel:
        return WQX_UNIT_BAD_LABEL;
    case UnitFormat::WriteRefused:
        break;
    }
    return WQX_UNIT_WRITE_REFUSED;
}

int FormatUnit(char letter, std::string_view label) {
    return FormatWholeUnit(letter, label).result == UnitFormat::Formatted ? 1 : 0;
}

}  // namespace wqx::partition

extern "C" {

int MyFormat(DiskInfo* record, uint32_t start, uint32_t length, uint32_t tracks, const char* label) {
    if (record == nullptr) return 0;
    return wqx::partition::MyFormat(*record, start, length, tracks, label != nullptr ? label : "");
}

int FormatVolume(char letter) { return wqx::partition::FormatUnit(letter, ""); }

int FormatLabelledVolume(char letter, const char* label) {
    using namespace wqx::partition;
    return UnitFormatCode(FormatWholeUnit(letter, label != nullptr ? label : "").result);
}

// Asks about the length alone, for an unlabelled volume starting at sector 0; no device is
// touched.
int RunHoldsFatVolume(uint32_t length) {
    return wqx::partition::ComputeFatLayout(0, length, wqx::partition::kSectorsPerTrack, "") ? 1 : 0;
}

}  // extern "C"
