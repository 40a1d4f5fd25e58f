/*
 * Resolves the addressed LUN to a unit, works out the region that unit shows, and updates the
 * event log and security flag in the RAM state. Changes to either raise ram_changed, which
 * Firmware::execute collects after the command.
 */
#include "sim/controller/exec.h"

#include "sim/controller/bytes.h"

namespace wqx::sim::detail {
namespace {

// The event log keeps the most recent records of 8 bytes: code, two detail bytes,
// 0, and the record's number since power-on (big-endian).
constexpr std::size_t kEventRecordBytes = 8;
constexpr std::size_t kEventLogBytes = 8 * 512;

}  // namespace

const Unit* Exec::unit() const {
    if (ram.units.size() == 1 && ram.units.front().flat) return &ram.units.front();
    return lun < ram.units.size() ? &ram.units[lun] : nullptr;
}

void Exec::log_event(Event e, std::uint8_t a, std::uint8_t b) {
    auto& log = ram.event_log;
    // A full log loses just enough from the front for one record: 4,096 bytes shrink to 4,088,
    // then grow back.
    if (log.size() >= kEventLogBytes)
        log.erase(log.begin(),
                  log.begin() + static_cast<std::ptrdiff_t>(log.size() - kEventLogBytes + kEventRecordBytes));
    std::uint32_t number = 0;
    // Numbering continues from the last record's final four bytes, so dropping old records does
    // not restart it.
    if (log.size() >= kEventRecordBytes) number = bytes::be32(log, log.size() - 4) + 1;
    const std::size_t at = log.size();
    log.resize(at + kEventRecordBytes, 0);
    log[at] = static_cast<std::uint8_t>(e);
    log[at + 1] = a;
    log[at + 2] = b;
    bytes::put_be32(log, at + 4, number);
    ram_changed = true;
}

void Exec::set_security(bool open) {
    if (ram.security_open == open) return;
    ram.security_open = open;
    ram_changed = true;
}

View current_view(const Unit& unit, bool security_open) {
    View v;
    v.type = unit.type;
    // An open security disk changes nothing for a unit without a security region, which keeps
    // showing its main one.
    const bool secure = security_open && unit.security.has_value();
    v.region = secure ? *unit.security : unit.main;
    v.read_only = secure ? unit.security_read_only : unit.read_only;
    v.block_bytes = unit.type == UnitType::CdRom ? 2048 : 512;
    // Sectors that do not fill a block are left out: 1,003 sectors make 250 CD-ROM blocks.
    v.blocks = v.region.length / (v.block_bytes / 512);
    return v;
}

}  // namespace wqx::sim::detail
