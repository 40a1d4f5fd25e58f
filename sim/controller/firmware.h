// The emulated controller: a firmware model that executes 16-byte command blocks.
//
// Firmware is pure logic over plain state (NvState, RamState) and a Medium for the
// flash; it never touches files. PersistentDevice (persistent_device.h) binds it to
// a device folder of the bench.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace wqx::sim {

// ---------------------------------------------------------------------------
// Models and identity

enum class Model { Older, Variant, M4187, M4190, M4190QT };
enum class Signature { Upper, Lower, Bar };  // "WQX", "wqx", "USB MEMORY BAR"

std::string_view model_name(Model m);  // "older", "variant", "4187", "4190", "4190qt"
// The model name the controller gives the host ("WQ4172A", "WQ4190A", "4190QT"), as the
// library reads it.
std::string reported_model_name(Model m);
std::optional<Model> parse_model(std::string_view name);
std::string_view signature_name(Signature s);  // "WQX", "wqx", "bar"
std::optional<Signature> parse_signature(std::string_view name);

struct DeviceIdentity {
    Model model = Model::M4190;
    std::uint64_t capacity_sectors = 0;  // N: user sectors of the flash
    std::string serial;
    Signature signature = Signature::Upper;
    std::uint16_t vid = 0x1E3D;
    std::uint16_t pid = 0x1000;
};

// ---------------------------------------------------------------------------
// State

// What the controller keeps in flash besides the user area.
struct NvState {
    std::vector<std::uint8_t> cid;   // 512 (older), 2048 (4187/4190), 1024 (4190qt)
    std::vector<std::uint8_t> wpro;  // 512 (older), 1024 (4190qt); empty on 4187/4190 (in the CID)
};

enum class UnitType : std::uint8_t { Disk, CdRom };

// A run of the flat space, in 512-byte sectors.
struct Region {
    std::uint64_t start = 0;
    std::uint64_t length = 0;
    bool operator==(const Region&) const = default;
};

// One logical unit as the controller presents it.
struct Unit {
    UnitType type = UnitType::Disk;
    Region main;                      // the public region (or the whole unit)
    std::optional<Region> security;   // shown instead of `main` while the security disk is open
    bool read_only = false;           // flag of this unit's number
    bool security_read_only = false;  // flag of the security view's number
    bool flat = false;                // the flat layout: every LUN reaches this unit
    bool operator==(const Unit&) const = default;
};

// What the controller keeps in RAM; reset at every plug.
struct RamState {
    bool security_open = false;
    std::vector<Unit> units;                         // the running layout (derived at plug and reload)
    std::map<std::uint8_t, std::uint8_t> registers;  // 0xDB registers that were set
    std::vector<std::uint8_t> event_log;             // 0xDB 0x03 answers, 512 bytes per sector
};

// The factory state of a new device: mode 0 (flat), no reserved area, no password.
NvState factory_state(const DeviceIdentity& id);

// The units that `nv` describes for a device of `id`.
std::vector<Unit> derive_units(const DeviceIdentity& id, const NvState& nv);

// Size of the reserved area in sectors, from the stored blocks.
std::uint64_t reserved_sectors(const DeviceIdentity& id, const NvState& nv);

// ---------------------------------------------------------------------------
// Commands

enum class Direction : std::uint8_t { None, In, Out };

struct Sense {
    std::uint8_t key = 0, asc = 0, ascq = 0;
    bool operator==(const Sense&) const = default;
};

namespace sense {
inline constexpr Sense kNone{};
inline constexpr Sense kNotReady{0x02, 0x04, 0x00};
inline constexpr Sense kMediumNotPresent{0x02, 0x3A, 0x00};
inline constexpr Sense kHardwareError{0x04, 0x44, 0x00};        // injected faults
inline constexpr Sense kParameterListLength{0x05, 0x1A, 0x00};  // data length disagrees
inline constexpr Sense kInvalidOpcode{0x05, 0x20, 0x00};
inline constexpr Sense kLbaOutOfRange{0x05, 0x21, 0x00};
inline constexpr Sense kInvalidFieldInCdb{0x05, 0x24, 0x00};
inline constexpr Sense kLunNotSupported{0x05, 0x25, 0x00};
inline constexpr Sense kWriteProtected{0x07, 0x27, 0x00};
}  // namespace sense

struct Command {
    std::span<const std::uint8_t> cdb;  // normally 16 bytes; shorter blocks are refused
    std::uint8_t lun = 0;
    Direction direction = Direction::None;
    std::span<std::uint8_t> data;  // the data phase buffer (in or out)
};

struct Outcome {
    bool good = true;
    Sense sense;
    std::uint32_t transferred = 0;  // bytes moved in the data phase
};

// The flash's user area: N sectors, the reserved area being the last R of them.
class Medium {
public:
    virtual ~Medium() = default;
    virtual std::uint64_t sectors() const = 0;
    virtual bool read(std::uint64_t sector, std::span<std::uint8_t> out) = 0;
    virtual bool write(std::uint64_t sector, std::span<const std::uint8_t> in) = 0;
};

class Firmware {
public:
    // A RAM state without units (a controller never powered) is powered on here.
    Firmware(const DeviceIdentity& id, NvState& nv, RamState& ram, Medium& medium);

    // Power-up: RAM state reset, units derived from the stored blocks, security closed.
    void power_on();
    Outcome execute(const Command& command);

    // Set when execute() changed the stored blocks or the RAM state.
    bool nv_changed() const { return nv_changed_; }
    bool ram_changed() const { return ram_changed_; }
    void clear_changes() { nv_changed_ = ram_changed_ = false; }

private:
    const DeviceIdentity& id_;
    NvState& nv_;
    RamState& ram_;
    Medium& medium_;
    bool nv_changed_ = false;
    bool ram_changed_ = false;
};

}  // namespace wqx::sim
