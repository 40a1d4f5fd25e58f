// SetDiskCurrentMode: the checks both generations share, then the generation's procedure.
#include "partition/mode_change.h"

#include <algorithm>

#include "access/diagnostics.h"
#include "access/disk_frame.h"
#include "access/family_table.h"
#include "partition/device_sectors.h"
#include "partition/fat_layout.h"
#include "partition/format_run.h"
#include "partition/layout_fields.h"
#include "partition/read_only_units.h"
#include "security/password_field.h"
#include "wqx/codes.h"
#include "wqx/partition.h"

namespace wqx::partition {

// The window is tested on every call because messages dispatched by an earlier pump may have
// destroyed it. The post only queues the message; the pump after it gets it handled before the
// long work resumes on this thread.
void Progress::at(std::uintptr_t position) const {
    if (!host::is_window(window_)) return;
    host::Messages& messages = host::current().messages();
    messages.post(window_, WM_TASK_PROGRESS, position, 0);
    messages.pump();
}

void Progress::pump() const {
    if (host::is_window(window_)) host::current().messages().pump();
}

// `last` is inclusive: first 4 and last 6 set the three bytes 4, 5 and 6.
void Fill(std::uint8_t* bytes, std::size_t first, std::size_t last, std::uint8_t value) {
    std::fill(bytes + first, bytes + last + 1, value);
}

// Each region carries its own start and length; `mode` and the sizes in `s` feed only the log. A
// failed format shows up nowhere but there, since nothing is returned to the caller.
void FormatRegions(DiskInfo& dinfo, const std::vector<Region>& regions, int mode, const ModeSizes& s,
                   bool diagnostics) {
    // Converted to the signed types the format strings name, so a public size of 2^31 sectors or
    // more is logged as a negative number.
    const long ind = static_cast<long>(s.independent_size);
    const long sec = static_cast<long>(s.security_size);
    const int pub = static_cast<int>(s.public_size);
    const bool two_parts = mode == WQX_MODE_PUBLIC_PUBLIC_SECURITY || mode == WQX_MODE_CDROM_PUBLIC_SECURITY;
    for (const Region& r : regions) {
        const bool independent = diagnostics && r.kind == RegionKind::Independent;
        const bool public_part = diagnostics && two_parts && r.kind == RegionKind::Public;
        if (independent) access::DebugF("33. nIndLunLBA = %ld, nSecurityLBA=%ld, nPublicLBA=%d ", ind, sec, pub);
        if (public_part) access::DebugF("44. nIndLunLBA = %ld, nSecurityLBA=%ld, nPublicLBA=%d ", ind, sec, pub);
        // A region the formatter cannot use is left as it is; the change goes on.
        const int success = MyFormat(dinfo, r.start, r.length, kSectorsPerTrack, "");
        if (independent) access::DebugF("33. success =%d =MyFormat(nIndLunLBA=%ld , 0x20 , ", success, ind);
        if (public_part) {
            access::DebugF("44. success =%d =MyFormat(nIndLunLBA=%ld , nPublicLBA= %d, 0x20 , ", success, ind, pub);
        }
    }
}

// Has to run before FormatRegions, or the zeros would land on the freshly written volumes. With no
// former security partition, or none of it exposed, it succeeds without writing and without moving
// the progress bar. A failed write stops at once, leaving the chunks before it already cleared.
bool ClearFormerSecurity(DiskInfo& dinfo, const ModeChange& change, const std::vector<Region>& regions,
                         std::uint32_t available, const Progress& progress) {
    if (!change.former_security) return true;
    const std::vector<Region> runs = ExposedByNewLayout(*change.former_security, regions, available);
    if (runs.empty()) return true;
    constexpr std::uint32_t kChunkSectors = 2048;
    // One zero buffer serves every run, sized for the largest chunk.
    const std::vector<std::uint8_t> zeros(std::size_t{kChunkSectors} * access::kBlockSize, 0);
    for (const Region& run : runs) {
        for (std::uint32_t done = 0; done < run.length;) {
            // The last chunk is cut to what is left: a run of 5000 sectors goes out as 2048, 2048
            // and 904.
            const std::uint32_t n = std::min(kChunkSectors, run.length - done);
            if (WriteSectors(dinfo, run.start + done, n, zeros.data()) == 0) return false;
            done += n;
            progress.pump();
        }
    }
    progress.at(kProgressFormerSecurityCleared);
    return true;
}

namespace {

void Settle(const ModeProcedure& procedure) {
    if (procedure.settles) host::current().clock().sleep_ms(kSettleMs);
}

// The outline both generations share; `records` holds both blocks as read (the final
// copies are made from them).
unsigned ChangeModeWith(const ModeProcedure& procedure, DiskInfo& dinfo, const LayoutRecords& records,
                        const ModeChange& change, const Progress& progress) {
    const std::uint32_t reserved = RoundDown(change.reserved);
    const std::uint32_t available = change.total - reserved;
    const auto sizes = PlanModeSizes(change.mode, available, change.requested, procedure.generation);
    if (!sizes) return WQX_RESULT_MODE_NOT_SUPPORTED;

    BlockCopies final_copy(records);
    procedure.edit_final(final_copy, change.mode, *sizes, reserved);
    BlockCopies working(records);
    procedure.edit_working(working, reserved);
    if (!procedure.write_working(dinfo, working)) return WQX_RESULT_FAIL;
    ReloadDeviceConfig(dinfo);
    progress.at(kProgressWorking);
    Settle(procedure);

    const auto regions = RegionsToFormat(change.mode, *sizes, available, procedure.generation);
    if (!ClearFormerSecurity(dinfo, change, regions, available, progress)) return WQX_RESULT_FAIL;
    FormatRegions(dinfo, regions, change.mode, *sizes, procedure.settles);
    Settle(procedure);
    progress.at(kProgressFormatted);

    const unsigned result = procedure.write_final(dinfo, final_copy, change.mode);
    if (result == WQX_RESULT_SUCCESS) progress.at(kProgressDone);
    return result;
}

// The security partition the records describe now, before anything is written, when a
// password protected it: without one its data were open to everybody and there is
// nothing to clear.
std::optional<Region> FormerSecurity(const DiskInfo& dinfo, LayoutRecords& records) {
    if (!security::PasswordProtects(records.wpro.block())) return std::nullopt;
    const ModeReading m = ReadModeFrom(dinfo, records);
    const Generation generation = RecordGeneration(dinfo);
    const ModeSizes sizes{m.public_size, m.security_size, m.independent_size};
    return RegionToReformat(m.mode, WQX_REGION_SECURITY, sizes, m.total - m.reserved_size, generation);
}

// Reads, checks and hands over to the generation's procedure. `reported` is false where
// the older procedure has the last word, which writes no closing text.
unsigned ChangeMode(DiskInfo& dinfo, const ModeChange& request, const Progress& progress, bool& reported) {
    LayoutRecords records;
    if (!ReadLayoutRecords(dinfo, records, false)) return WQX_RESULT_FAIL;
    const bool older = !access::IsNewerRecord(dinfo);
    if (HasReadOnlyUnit(records, !older)) return WQX_RESULT_WRITE_PROTECTED;
    reported = !older;
    progress.at(kProgressStart);
    // Without the user area's size every region would be computed from 0: refuse before
    // anything is written rather than leave the device flat and unformatted.
    if (!ReadFlashInfo(dinfo, records)) return WQX_RESULT_FAIL;
    ModeChange change = request;
    change.total = TotalCapacity(dinfo, records);
    // A reserved size the records cannot hold would wrap into another layout.
    const Generation generation = RecordGeneration(dinfo);
    if (change.total < change.reserved || change.reserved > LargestReserved(generation))
        return WQX_RESULT_RESERVED_TOO_LARGE;
    change.former_security = FormerSecurity(dinfo, records);
    return ChangeModeWith(older ? kOlderModeChange : kNewerModeChange, dinfo, records, change, progress);
}

}  // namespace

}  // namespace wqx::partition

extern "C" unsigned int SetDiskCurrentMode(uint32_t public_size, uint32_t security_size, uint32_t independent_size,
                                           uint32_t reserved_size, int mode, char letter, WQX_HWND window) {
    using namespace wqx::partition;
    wqx::access::DebugF("cLetter = %c\n", letter);
    unsigned result = WQX_RESULT_DISK_NOT_OPENED;
    bool reported = true;
    {
        // The inner scope ends the frame's life before the closing text is logged.
        wqx::access::DiskFrame frame(letter);
        // An opened unit is not enough: without the lock the change is refused, and this return
        // skips the closing text.
        if (!frame.opened() || frame.lock_result() == 0) return WQX_RESULT_DISK_NOT_OPENED;
        ModeChange change;
        change.mode = mode;
        change.reserved = reserved_size;
        change.requested = {public_size, security_size, independent_size};
        result = ChangeMode(frame.record(), change, Progress(window), reported);
    }
    if (reported) wqx::access::DebugF("SetDiskCurrentMode: bRtnValue = %d", static_cast<int>(result));
    return result;
}
