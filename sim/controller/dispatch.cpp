// The command table: every opcode (and vendor sub-code) with the command sets that
// answer it, the exact form of its block, its data phase and its handler.
#include <algorithm>

#include "sim/controller/bytes.h"
#include "sim/controller/exec.h"

namespace wqx::sim::detail {
namespace {

// A parameter byte of a vendor block and the values it may take. Bytes 2-15 of a
// vendor block that no field names must be 0.
struct Field {
    std::uint8_t index = 0;  // 0: unused
    std::uint8_t lo = 0;
    std::uint8_t hi = 0;
};
constexpr Field any(std::uint8_t i) { return {i, 0x00, 0xFF}; }
constexpr Field is(std::uint8_t i, std::uint8_t v) { return {i, v, v}; }
constexpr Field upto(std::uint8_t i, std::uint8_t lo, std::uint8_t hi) { return {i, lo, hi}; }

struct Entry {
    std::uint8_t op;
    std::uint8_t sub;   // byte 1 of a vendor block
    std::uint8_t sets;  // CommandSet bits
    bool vendor;
    Direction dir;
    LengthRule length;
    Handler handler;
    std::array<Field, 6> fields{};
    Check check = nullptr;
};

std::uint32_t no_data(const Exec&, const Cdb&) { return 0; }
std::uint32_t one_sector(const Exec&, const Cdb&) { return 512; }
std::uint32_t capacity_answer(const Exec&, const Cdb&) { return 8; }
std::uint32_t byte11_sectors(const Exec&, const Cdb& c) { return c[11] * 512u; }

constexpr auto In = Direction::In;
constexpr auto Out = Direction::Out;
constexpr std::uint8_t kOld = kOlderSet, kNew = kNewerSet, kQt = kQtSet, kAll = kAllSets;

// clang-format off
const Entry kTable[] = {
    {0x00, 0, kAll, false, In,  no_data,         test_unit_ready},
    {0x12, 0, kAll, false, In,  inquiry_length,  inquiry},
    {0x25, 0, kAll, false, In,  capacity_answer, read_capacity},
    {0x28, 0, kAll, false, In,  rw10_length,     read10},
    {0x2A, 0, kAll, false, Out, rw10_length,     write10},

    // Configuration blocks.
    {0xF0, 0x01, kQt,  true, In,  byte11_sectors, read_cid,
     {any(2), any(3), upto(5, 0, 4), upto(7, 0x10, 0x30), is(9, 0x32), is(11, 3)}, cid_query_parameters},
    {0xF0, 0x02, kOld, true, In,  byte11_sectors, read_cid, {is(11, 1)}},
    {0xF0, 0x02, kNew, true, In,  byte11_sectors, read_cid, {upto(11, 1, 4)}},
    {0xF1, 0x03, kOld, true, Out, byte11_sectors, write_cid, {is(8, 0x20), is(11, 1)}},
    {0xF1, 0x03, kNew, true, Out, byte11_sectors, write_cid, {is(11, 4)}},
    {0xF1, 0x41, kQt,  true, Out, byte11_sectors, write_cid, {is(2, 0x40), is(7, 0x55), is(8, 0x20), is(11, 2)}},
    {0xF0, 0x05, kOld, true, In,  byte11_sectors, read_wpro, {is(11, 1)}},
    {0xF0, 0x10, kQt,  true, In,  byte11_sectors, read_wpro, {is(11, 2)}},
    {0xF1, 0x10, kOld, true, Out, byte11_sectors, write_wpro, {is(11, 1)}},
    {0xF1, 0x10, kQt,  true, Out, byte11_sectors, write_wpro, {is(11, 2)}},

    // Identification and state answers.
    {0xF0, 0x04, kOld | kNew, true, In, byte11_sectors, read_par, {is(11, 1)}},
    {0xF0, 0x2A, kQt,         true, In, byte11_sectors, read_par, {is(11, 1)}},
    {0xF0, 0x20, kOld,        true, In, byte11_sectors, read_flash_info, {is(11, 1)}},
    {0xF0, 0x20, kNew,        true, In, byte11_sectors, read_flash_info, {is(11, 1), is(12, 7)}},
    {0xF0, 0x06, kQt,         true, In, byte11_sectors, read_flash_info, {is(11, 1)}},
    {0xF0, 0x26, kOld | kNew, true, In, byte11_sectors, read_sfr, {is(11, 1)}},
    {0xF0, 0x03, kQt,         true, In, byte11_sectors, read_sfr, {is(11, 1)}},
    {0xF0, 0x2A, kOld | kNew, true, In, byte11_sectors, read_ram_at_byte7, {any(7), upto(11, 1, 3)}},
    {0xF0, 0x30, kNew,        true, In, byte11_sectors, read_ram_at_byte2, {any(2), is(4, 4), upto(11, 1, 2)}},
    {0xF0, 0x04, kQt,         true, In, byte11_sectors, read_ram_at_byte2, {any(2), upto(11, 1, 3)}},

    // Security disk and reload.
    {0xF1, 0x11, kOld | kNew, true, Out, byte11_sectors, login, {is(11, 1)}},
    {0xF1, 0x11, kQt,         true, Out, byte11_sectors, login, {is(11, 2)}},
    {0xF0, 0x2B, kNew,        true, In,  no_data, close_security},
    {0xF1, 0xF0, kQt,         true, Out, no_data, close_security},
    {0xF0, 0x40, kNew,        true, In,  byte11_sectors, login_state, {is(11, 1)}},
    {0xF0, 0x2C, kAll,        true, In,  no_data, reload},

    // Reserved area and miscellaneous controller commands.
    {0xD3, 0x00, kAll, true, In,  reserved_length, read_reserved,
     {any(2), any(3), any(4), any(5), any(7), any(8)}, reserved_piece},
    {0xD4, 0x00, kAll, true, Out, reserved_length, write_reserved,
     {any(2), any(3), any(4), any(5), any(7), any(8)}, reserved_piece},
    {0xDB, 0x01, kAll, true, In,  one_sector, read_register, {is(2, 0x03), any(3)}},
    {0xDB, 0x02, kAll, true, Out, no_data, set_register, {is(2, 0x00), any(3), any(4)}},
    {0xDB, 0x03, kAll, true, In,  event_log_length, read_event_log, {any(2), any(3)}, event_log_count},
};
// clang-format on

bool fields_match(const Entry& s, const Cdb& cdb) {
    if (!s.vendor) return true;
    for (std::uint8_t i = 2; i < cdb.size(); ++i) {
        const auto f = std::find_if(s.fields.begin(), s.fields.end(), [i](const Field& fl) { return fl.index == i; });
        const bool ok = f == s.fields.end() ? cdb[i] == 0 : cdb[i] >= f->lo && cdb[i] <= f->hi;
        if (!ok) return false;
    }
    return true;
}

// The answering entry; `miss` says why there is none.
const Entry* find(const Exec& x, const Cdb& cdb, Sense& miss) {
    miss = sense::kInvalidOpcode;
    for (const Entry& s : kTable) {
        if (s.op != cdb[0]) continue;
        miss = sense::kInvalidFieldInCdb;
        if (s.vendor && s.sub != cdb[1]) continue;
        if ((s.sets & x.profile.commands) == 0 || !fields_match(s, cdb)) continue;
        if (s.check != nullptr && !s.check(x, cdb)) continue;
        return &s;
    }
    return nullptr;
}

// Group 0 blocks are 6 bytes, groups 1 and 2 10, group 4 16, all others (group 5 and
// the vendor groups, which the legacy transport sends as 12) 12.
std::size_t block_length(std::uint8_t op) {
    switch (op >> 5) {
    case 0:
        return 6;
    case 1:
    case 2:
        return 10;
    case 4:
        return 16;
    default:
        return 12;
    }
}

Outcome fail(Sense s) { return Outcome{false, s, 0}; }

}  // namespace

std::vector<CommandRow> command_rows() {
    std::vector<CommandRow> rows;
    for (const Entry& e : kTable) rows.push_back({e.op, e.sub, e.sets, e.vendor, e.dir});
    return rows;
}

Outcome run(Exec& x, const Command& command) {
    if (command.cdb.empty()) return fail(sense::kInvalidOpcode);
    if (command.cdb.size() < block_length(command.cdb[0])) return fail(sense::kInvalidFieldInCdb);
    Cdb cdb{};
    std::copy_n(command.cdb.begin(), std::min(command.cdb.size(), cdb.size()), cdb.begin());
    if (x.unit() == nullptr) return fail(sense::kLunNotSupported);

    Sense miss;
    const Entry* entry = find(x, cdb, miss);
    if (entry == nullptr) return fail(miss);

    const std::uint32_t need = entry->length(x, cdb);
    const bool phase = command.direction != Direction::None;
    if (phase ? command.direction != entry->dir : need != 0) return fail(sense::kInvalidFieldInCdb);
    // A data phase of another length than the block names is a phase error, in both
    // directions: nothing is transferred or changed.
    if (command.data.size() != need) return fail(sense::kParameterListLength);

    const Sense s = entry->handler(x, cdb, command.data);
    if (s != sense::kNone) return fail(s);
    return Outcome{true, sense::kNone, need};
}

}  // namespace wqx::sim::detail
