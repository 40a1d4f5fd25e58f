// The mode change: the working configuration (flat, every region reachable from sector
// 0), the formatting of each region, then the final configuration and a reload.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/host.h"
#include "partition/layout_records.h"
#include "partition/mode_plan.h"
#include "wqx/types.h"

namespace wqx::partition {

// The positions the console's progress bar (range 0 to 10) moves through.
inline constexpr std::uintptr_t kProgressStart = 0;
inline constexpr std::uintptr_t kProgressWorking = 5;
inline constexpr std::uintptr_t kProgressFormerSecurityCleared = 6;  // only when there was some to clear
inline constexpr std::uintptr_t kProgressFormatted = 7;
inline constexpr std::uintptr_t kProgressDone = 10;

// The controller needs a moment after a reload before its units answer again.
inline constexpr std::uint32_t kSettleMs = 1000;

// WM_TASK_PROGRESS to the caller's window, then the calling thread's pending messages
// dispatched so that the caller repaints during the long call. Nothing without a window.
class Progress {
public:
    explicit Progress(host::Window window) : window_(window) {}
    void at(std::uintptr_t position) const;
    // The pending messages only, between the progress points of a long stage.
    void pump() const;

private:
    host::Window window_;
};

struct ModeChange {
    int mode = 0;
    std::uint32_t total = 0;
    std::uint32_t reserved = 0;  // as requested; each generation rounds it its own way
    ModeSizes requested;
    // The security partition of the layout being replaced, in the flat space.
    std::optional<Region> former_security;
};

// Shared edits of the block images.
void Fill(std::uint8_t* bytes, std::size_t first, std::size_t last, std::uint8_t value);
void FormatRegions(DiskInfo& dinfo, const std::vector<Region>& regions, int mode, const ModeSizes& sizes,
                   bool diagnostics);
// In the working configuration, before the new regions are formatted: zeros over what
// the new layout (`regions` in the space `available`) would show of the former security
// partition without a login, then progress 6. False when a write failed.
bool ClearFormerSecurity(DiskInfo& dinfo, const ModeChange& change, const std::vector<Region>& regions,
                         std::uint32_t available, const Progress& progress);

}  // namespace wqx::partition

namespace wqx::partition {

// One copy of the CID block and of the WPRO block (the block in bytes 0-511).
struct BlockCopies {
    std::array<std::uint8_t, access::kCidBufferSize> cid{};
    security::WproBuffer wpro;

    explicit BlockCopies(const LayoutRecords& records);
    std::uint8_t* block() { return wpro.block().data(); }
    // Family 16-18 reads the LUN configuration from the block and keeps the block in
    // both of its sectors: the CID's configuration goes to 504-510 and the first sector
    // over the second. The other families write the block as it is.
    void PrepareWproWrite();
    int WriteCid(DiskInfo& dinfo) { return access::DoWriteCID(dinfo, cid); }
    int WriteWpro(DiskInfo& dinfo) {
        PrepareWproWrite();
        return security::DoWriteWPRO(dinfo, wpro.all());
    }
};

// What each generation's mode change does its own way. The outline is shared: the
// final and the working copies made from the records as read, the working
// configuration written and reloaded (progress 5), the former security partition
// cleared, the regions formatted (progress 7), the final configuration written
// (progress 10). `reserved` is the request rounded down to whole 1,024-sector units.
struct ModeProcedure {
    Generation generation;
    void (*edit_final)(BlockCopies& copies, int mode, const ModeSizes& sizes, std::uint32_t reserved);
    void (*edit_working)(BlockCopies& copies, std::uint32_t reserved);
    bool (*write_working)(DiskInfo& dinfo, BlockCopies& copies);
    // Writes the final configuration and reloads it; a result code of wqx/codes.h.
    unsigned (*write_final)(DiskInfo& dinfo, BlockCopies& copies, int mode);
    // Waits kSettleMs after the working configuration's reload and after the
    // formatting, and has the formatter write its diagnostics.
    bool settles;
};

extern const ModeProcedure kNewerModeChange;
extern const ModeProcedure kOlderModeChange;

}  // namespace wqx::partition
