// The reserved area (0xD3/0xD4) and the miscellaneous controller commands (0xDB).
#include <algorithm>

#include "sim/controller/answers.h"
#include "sim/controller/bytes.h"
#include "sim/controller/exec.h"

namespace wqx::sim::detail {
namespace {

// One reserved-area command carries at most 128 sectors (64 KiB).
constexpr std::uint16_t kMaxPiece = 128;

// The reserved area is the last R sectors of the flash; its sector 0 follows the flat space.
Sense reserved_run(const Exec& x, const Cdb& c, std::uint64_t& first) {
    // The size is worked out from the stored blocks on each command, so the range check follows
    // the current configuration.
    const std::uint64_t r = reserved_sectors(x.id, x.nv);
    const std::uint32_t lba = bytes::be32(c, 2);
    if (!bytes::run_fits(lba, bytes::be16(c, 7), r)) return sense::kLbaOutOfRange;
    // With 1,000,000 capacity sectors and r = 2,048, LBA 5 becomes flash sector 997,957.
    first = x.id.capacity_sectors - r + lba;
    return sense::kNone;
}

}  // namespace

// The count limit is not applied here: the table's reserved_piece check has already refused larger
// counts. Even 65,535 * 512 would fit in 32 bits.
std::uint32_t reserved_length(const Exec&, const Cdb& c) { return bytes::be16(c, 7) * 512u; }
bool reserved_piece(const Exec&, const Cdb& c) { return bytes::be16(c, 7) <= kMaxPiece; }

Sense read_reserved(Exec& x, const Cdb& c, std::span<std::uint8_t> data) {
    std::uint64_t first = 0;
    if (const Sense s = reserved_run(x, c, first); s != sense::kNone) return s;
    // A zero count still has to pass the range check, then succeeds without touching the medium.
    if (data.empty()) return sense::kNone;
    return x.medium.read(first, data) ? sense::kNone : sense::kHardwareError;
}

Sense write_reserved(Exec& x, const Cdb& c, std::span<std::uint8_t> data) {
    std::uint64_t first = 0;
    if (const Sense s = reserved_run(x, c, first); s != sense::kNone) return s;
    if (data.empty()) return sense::kNone;
    return x.medium.write(first, data) ? sense::kNone : sense::kHardwareError;
}

Sense read_register(Exec& x, const Cdb& c, std::span<std::uint8_t> data) {
    std::fill(data.begin(), data.end(), 0);
    const auto set = x.ram.registers.find(c[3]);
    // Writing data[0] needs no size check because the command table demands a 512-byte data phase.
    // A register that was never set answers with the model's default.
    data[0] = set != x.ram.registers.end() ? set->second : default_register(x.profile, c[3]);
    return sense::kNone;
}

Sense set_register(Exec& x, const Cdb& c, std::span<std::uint8_t>) {
    // The last value set wins. It survives a reload, which replaces only the units and closes the
    // security disk, but not power_on, which replaces the whole RAM state.
    x.ram.registers[c[3]] = c[4];
    x.ram_changed = true;
    x.log_event(Event::RegisterSet, c[3], c[4]);
    return sense::kNone;
}

std::uint32_t event_log_length(const Exec&, const Cdb& c) { return bytes::be16(c, 2) * 512u; }
bool event_log_count(const Exec&, const Cdb& c) { return bytes::be16(c, 2) <= kMaxPiece; }

Sense read_event_log(Exec& x, const Cdb&, std::span<std::uint8_t> data) {
    const auto& log = x.ram.event_log;
    // The copy starts at the oldest record, so a one-sector request returns the 64 oldest records,
    // not the newest.
    const std::size_t n = std::min(log.size(), data.size());
    std::copy_n(log.begin(), n, data.begin());
    std::fill(data.begin() + static_cast<std::ptrdiff_t>(n), data.end(), 0);
    return sense::kNone;
}

}  // namespace wqx::sim::detail
