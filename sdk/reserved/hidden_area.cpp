// The per-drive entry points of the hidden area page. A transfer that does not lie
// inside the reserved area is refused whole, before the caller's buffer is touched: the
// device would refuse only its pieces past the end, after the others were written.
#include "access/disk_frame.h"
#include "reserved/hidden_sectors.h"
#include "reserved/reserved_capacity.h"
#include "wqx/reserved.h"

extern "C" {

int ReadHiddenArea(char letter, uint32_t lba, uint32_t count, void* buffer) {
    wqx::access::DiskFrame frame(letter);
    if (!frame.opened() || !wqx::reserved::InsideReservedArea(frame.record(), lba, count)) return 0;
    return wqx::reserved::ReadHiddenSectors(frame.record(), lba, buffer, count);
}

int WriteHiddenArea(char letter, uint32_t lba, uint32_t count, const void* buffer) {
    wqx::access::DiskFrame frame(letter);
    if (!frame.opened() || !wqx::reserved::InsideReservedArea(frame.record(), lba, count)) return 0;
    return wqx::reserved::WriteHiddenSectors(frame.record(), lba, buffer, count);
}

}  // extern "C"
