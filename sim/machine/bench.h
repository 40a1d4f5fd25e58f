// The virtual bench: a simulated machine with emulated controllers plugged into
// it, kept in a directory. Bench manages the devices (the operator's hands: add, plug,
// unplug, export); SimMachine (sim_machine.h) is the host system the library runs on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/controller/persistent_device.h"
#include "sim/store/store.h"

namespace wqx::sim {

// The simulated machine's system family.
enum class OsFamily { Nt, Vista, Legacy };     // major 5, major 6, major 4
std::string_view os_family_name(OsFamily os);  // "nt", "vista", "legacy"
std::optional<OsFamily> parse_os_family(std::string_view name);

// Where a device is: attached and present, attached but stopped by a safe removal,
// attached but removed from the device tree (back at a rescan), or detached.
enum class PlugState { Plugged, Ejected, Removed, Unplugged };
std::string_view plug_state_name(PlugState s);

struct UnitLetter {
    char letter = 0;
    std::uint8_t lun = 0;
    UnitType type = UnitType::Disk;
};

struct BenchDevice {
    std::uint32_t id = 0;
    DeviceIdentity identity;
    PlugState state = PlugState::Unplugged;
    std::uint64_t plug_order = 0;     // order of the last plug, for letter order
    std::vector<UnitLetter> letters;  // assigned at plug, in LUN order
};

struct AddOptions {
    Model model = Model::M4190;
    std::uint64_t capacity_sectors = 4ull << 21;  // 4 GiB
    std::optional<std::string> serial;            // a unique one when not given
    Signature signature = Signature::Upper;
    std::uint16_t pid = 0x1000;
    bool plug = true;
};

class BenchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a device can hold: sizes are 32-bit sector counts, and the CID block keeps 30
// characters of serial number.
inline constexpr std::uint64_t kMaxCapacitySectors = 0xFFFFFFFFull;
inline constexpr std::size_t kMaxSerialChars = 30;
// Empty when the device can hold `serial`, else why not.
std::string serial_problem(std::string_view serial);

class Bench {
public:
    // Creates an empty bench (nothing happens to an existing one but its system family,
    // which stays as it was). Where bench.json is missing but device folders are left,
    // the bench adopts every folder that holds a device, unplugged; StoreError naming the
    // file when one of them is corrupt (nothing is written then).
    static Bench init(const std::filesystem::path& dir, OsFamily os = OsFamily::Nt);
    // Opens an existing bench: BenchError when there is none, StoreError when a file is corrupt.
    static Bench open(const std::filesystem::path& dir);
    static bool exists(const std::filesystem::path& dir);
    // Why the bench in `dir` cannot be looked for ("file: cause", the folder may not be
    // searched); empty when it can, whether there is one or not.
    static std::string access_problem(const std::filesystem::path& dir);

    const std::filesystem::path& dir() const;
    OsFamily os() const;

    // Creates a device in a folder of its own: an existing folder is never reused or
    // removed, and a device that cannot be created leaves nothing behind. BenchError for
    // a capacity or a serial the device cannot hold.
    BenchDevice add(const AddOptions& options);
    // Removes a device from the bench, its folder with it, whatever state it is in.
    void discard(std::uint32_t id);
    std::vector<BenchDevice> devices() const;
    std::optional<BenchDevice> device(std::uint32_t id) const;
    // The plugged device and LUN behind a drive letter.
    std::optional<std::pair<BenchDevice, UnitLetter>> find_letter(char letter) const;
    // The plugged unit a name gives (its volume "\\.\D:", or "serial:" and its device's
    // serial, bench_names.h): a WQX_UNIT_NAME_* code, and `letter` when found.
    int find_unit_name(std::string_view name, char& letter) const;

    // Hot-plug. plug() powers the device on and assigns the lowest free letters from D,
    // one per unit; unplug() frees them. replug() is unplug then plug.
    BenchDevice plug(std::uint32_t id);
    void unplug(std::uint32_t id);
    BenchDevice replug(std::uint32_t id);
    // What the plug-and-play operations do to a device.
    void eject(std::uint32_t id);   // safe removal: stopped until plugged again
    void remove(std::uint32_t id);  // removed from the tree: back at rescan()
    void rescan();                  // every removed device is plugged again

    // The controller of a device (opened on demand, shared within this process).
    PersistentDevice& controller(std::uint32_t id);

    // Writes the unit behind `letter`, as the host reads it now, to a raw image file.
    // BenchError when check_output() refuses `file`.
    void export_unit(char letter, const std::filesystem::path& file);
    // Writes a raw image over the unit behind `letter` from its first sector, as the
    // host would write it (what the image does not reach stays as it was; a last
    // partial sector is padded with zeros). Cost follows the image's data: its holes
    // and zero runs make holes of the unit. BenchError naming the reason where the host
    // could not write: a CD-ROM unit, a unit that shows no medium (a closed security
    // view in front of an empty region), a read-only unit, an image larger than the unit.
    // Returns the bytes written (the image's size padded to whole sectors).
    std::uint64_t import_unit(char letter, const std::filesystem::path& file);
    // True when `file` is (or would be created) inside the bench directory, or is
    // another name of one of its files.
    bool holds_file(const std::filesystem::path& file) const;
    // The rule for every file a tool on this bench writes: BenchError when holds_file().
    void check_output(const std::filesystem::path& file) const;

    // Bumped by every change of the plugged set, in any process.
    std::uint64_t generation() const;

    Bench(Bench&&) noexcept;
    Bench& operator=(Bench&&) noexcept;
    ~Bench();

private:
    struct Impl;
    explicit Bench(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace wqx::sim
