// What a command handler works on: the device, its state and the addressed LUN.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/controller/firmware.h"
#include "sim/controller/profile.h"

namespace wqx::sim::detail {

// The command block as the controller sees it: 16 bytes, missing ones read as 0.
using Cdb = std::array<std::uint8_t, 16>;

// Codes of the controller's event log (0xDB 0x03).
enum class Event : std::uint8_t {
    PowerOn = 0x01,
    Reload = 0x02,
    LoginOpen = 0x03,
    LoginClosed = 0x04,
    Close = 0x05,
    CidWritten = 0x06,
    WproWritten = 0x07,
    RegisterSet = 0x08,
};

struct Exec {
    const DeviceIdentity& id;
    const Profile& profile;
    NvState& nv;
    RamState& ram;
    Medium& medium;
    std::uint8_t lun = 0;
    bool nv_changed = false;
    bool ram_changed = false;

    // The unit the LUN addresses (every LUN reaches the flat unit); null when none.
    const Unit* unit() const;
    void log_event(Event e, std::uint8_t a = 0, std::uint8_t b = 0);
    void set_security(bool open);
};

// What a unit shows now: its public or security region, in blocks of its type.
struct View {
    UnitType type = UnitType::Disk;
    Region region;
    bool read_only = false;
    std::uint32_t block_bytes = 512;
    std::uint64_t blocks = 0;
};
View current_view(const Unit& unit, bool security_open);

// Handlers run after the block, the LUN and the data phase were checked; `data` is
// exactly the data phase the command needs. They return kNone or the refusal.
using Handler = Sense (*)(Exec&, const Cdb&, std::span<std::uint8_t> data);
using LengthRule = std::uint32_t (*)(const Exec&, const Cdb&);
using Check = bool (*)(const Exec&, const Cdb&);

// Handlers, grouped by subject.
Sense test_unit_ready(Exec&, const Cdb&, std::span<std::uint8_t>);
Sense inquiry(Exec&, const Cdb&, std::span<std::uint8_t>);
Sense read_capacity(Exec&, const Cdb&, std::span<std::uint8_t>);
Sense read10(Exec&, const Cdb&, std::span<std::uint8_t>);
Sense write10(Exec&, const Cdb&, std::span<std::uint8_t>);
std::uint32_t inquiry_length(const Exec&, const Cdb&);
std::uint32_t rw10_length(const Exec&, const Cdb&);

Sense read_cid(Exec&, const Cdb&, std::span<std::uint8_t>);
bool cid_query_parameters(const Exec&, const Cdb&);
Sense write_cid(Exec&, const Cdb&, std::span<std::uint8_t>);
Sense read_wpro(Exec&, const Cdb&, std::span<std::uint8_t>);
Sense write_wpro(Exec&, const Cdb&, std::span<std::uint8_t>);
Sense read_par(Exec&, const Cdb&, std::span<std::uint8_t>);
Sense read_flash_info(Exec&, const Cdb&, std::span<std::uint8_t>);
Sense read_sfr(Exec&, const Cdb&, std::span<std::uint8_t>);
Sense read_ram_at_byte7(Exec&, const Cdb&, std::span<std::uint8_t>);
Sense read_ram_at_byte2(Exec&, const Cdb&, std::span<std::uint8_t>);

Sense login(Exec&, const Cdb&, std::span<std::uint8_t>);
Sense close_security(Exec&, const Cdb&, std::span<std::uint8_t>);
Sense login_state(Exec&, const Cdb&, std::span<std::uint8_t>);
Sense reload(Exec&, const Cdb&, std::span<std::uint8_t>);

Sense read_reserved(Exec&, const Cdb&, std::span<std::uint8_t>);
Sense write_reserved(Exec&, const Cdb&, std::span<std::uint8_t>);
bool reserved_piece(const Exec&, const Cdb&);
Sense read_register(Exec&, const Cdb&, std::span<std::uint8_t>);
Sense set_register(Exec&, const Cdb&, std::span<std::uint8_t>);
Sense read_event_log(Exec&, const Cdb&, std::span<std::uint8_t>);
bool event_log_count(const Exec&, const Cdb&);
std::uint32_t reserved_length(const Exec&, const Cdb&);
std::uint32_t event_log_length(const Exec&, const Cdb&);

// A row of the command table, for a look at what it answers: the opcode, the vendor
// sub-code, the command sets and the direction of the data phase.
struct CommandRow {
    std::uint8_t op = 0;
    std::uint8_t sub = 0;
    std::uint8_t sets = 0;
    bool vendor = false;
    Direction dir = Direction::None;
};
std::vector<CommandRow> command_rows();

// Runs one command: block length, LUN, dispatch, data phase, handler.
Outcome run(Exec& x, const Command& command);

}  // namespace wqx::sim::detail
