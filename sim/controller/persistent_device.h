// A controller bound to its folder of the bench.
//
// Every command runs under the device's file lock: the stored state is re-read when
// another process changed it, fault injection is applied, the firmware executes, the
// changed state is written back atomically and one trace line is appended.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/controller/firmware.h"
#include "sim/store/store.h"

namespace wqx::sim {

// How the command reached the device; recorded in the trace only.
struct TransportInfo {
    std::uint32_t timeout_seconds = 0;
    bool buffered = false;
    std::string via = "spt";         // "spt" (pass-through), "sptd" (direct sector request), "aspi"
    std::uint64_t host_time_ms = 0;  // the host clock when the command was sent
    bool flushed = false;            // the host flushed the volume right after the command
};

// One injected fault: commands matching op (and sub, when set) fail with a
// hardware-error check condition after `after` matches, `count` times (0 = always).
struct Fault {
    std::uint8_t op = 0;
    std::optional<std::uint8_t> sub;
    std::uint32_t after = 0;
    std::uint32_t count = 1;
    bool operator==(const Fault&) const = default;
};

// One line of the device trace.
struct TraceEntry {
    std::uint64_t seq = 0;
    std::uint64_t host_time_ms = 0;
    std::uint8_t lun = 0;
    std::vector<std::uint8_t> cdb;
    Direction direction = Direction::None;
    std::uint32_t length = 0;
    std::uint32_t timeout_seconds = 0;
    bool buffered = false;
    std::string via;
    bool flushed = false;  // followed by a flush of the volume (in place of a "flush" note)
    bool good = true;
    Sense sense;
    bool injected = false;           // failed by an injected fault
    std::vector<std::uint8_t> data;  // data-out bytes of vendor commands (not READ/WRITE data)
    std::string note;                // events that are not commands: "plug", "unplug", ...

    nlohmann::json to_json() const;
    // to_json().dump() written directly, without building the document (one per command).
    std::string to_line() const;
    // The same line at the start of `buffer`, which keeps its size: a buffer kept from one
    // command to the next is allocated once.
    std::string_view write_line(std::string& buffer) const;
    static TraceEntry from_json(const nlohmann::json& j);
    std::string to_text() const;  // one human line, as `bench trace` prints it
};

class PersistentDevice {
public:
    // Creates the device folder with its factory state.
    static void create(DeviceDir& dir, const DeviceIdentity& id);
    // The identity stored in a device folder; nullopt when the folder holds no device
    // (an interrupted create writes the identity last). StoreError naming the file when
    // it is corrupt.
    static std::optional<DeviceIdentity> stored_identity(const DeviceDir& dir);
    // Opens an existing device folder; StoreError naming the file when it is corrupt.
    explicit PersistentDevice(DeviceDir dir);
    ~PersistentDevice();

    const DeviceIdentity& identity() const { return id_; }
    DeviceDir& dir() { return dir_; }

    // Power cycle (plug): RAM state reset, layout derived, security closed.
    void power_on();
    // The running units (after re-reading the stored state when it changed).
    std::vector<Unit> units();
    // Executes one command. Never throws for bad input: a refusal is a check condition.
    Outcome execute(const Command& command, const TransportInfo& info);

    // Records a non-command event ("plug", "unplug", "lock", "unlock") in the trace.
    void note(const std::string& event, std::uint64_t host_time_ms = 0);

    std::vector<TraceEntry> trace();
    void clear_trace();
    // The pending faults, with what is left of their `after` and `count`.
    std::vector<Fault> faults();
    void add_fault(const Fault& fault);
    void clear_faults();

    // A consistent copy of the stored and RAM state (for tests and export).
    NvState nv_state();
    RamState ram_state();
    // Reads sectors of the flat user area directly (bench export, tests).
    bool read_flat(std::uint64_t sector, std::span<std::uint8_t> out);
    // Writes whole sectors of the flat user area directly, or makes `count` of them
    // zero (bench import): no command, no trace line, no injected fault.
    bool write_flat(std::uint64_t sector, std::span<const std::uint8_t> in);
    bool zero_flat(std::uint64_t sector, std::uint64_t count);
    // The byte runs of `count` sectors of the flat user area from `sector` that may
    // hold data, as offsets from the area's start; the rest reads as zeros.
    std::vector<ByteRange> flat_data_ranges(std::uint64_t sector, std::uint64_t count);

private:
    struct Impl;
    DeviceDir dir_;
    DeviceIdentity id_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace wqx::sim
