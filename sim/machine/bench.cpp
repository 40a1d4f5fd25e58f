/*
 * Carries out the bench operations as edits of a BenchState parsed from bench.json. Edits go
 * through Impl::change, which runs a callback inside the directory's update and stores the state
 * when the callback returns true; reads go through Impl::load, which reuses the last parsed copy
 * while the generation stands still. Device contents live in folders of their own, reached through
 * PersistentDevice objects opened on demand and kept in a map. Plugging joins the two halves: the
 * device powers up and reports its units, then letters for them are recorded in the state. Export
 * and import go from a letter to its device and LUN, then move data through that device's
 * controller.
 */
#include "sim/machine/bench.h"

#include <algorithm>
#include <limits>
#include <system_error>
#include <cctype>
#include <cstdio>
#include <map>
#include <mutex>

#include "sdk/common/ceil_div.h"
#include "sim/machine/bench_document.h"
#include "sim/machine/drive_letters.h"
#include "sim/machine/raw_image.h"
#include "sim/machine/unit_view.h"
#include "sim/store/file_system.h"
#include "wqx/identity.h"

namespace wqx::sim {

namespace fs = std::filesystem;

namespace {

// Starts from the device's own number and counts up past serials already in use: id 7 gives
// WQX000000007, or WQX000000008 when another device holds the first. A 32-bit number has at most
// ten digits, so the text fits the buffer.
std::string generated_serial(const BenchState& state, std::uint32_t id) {
    for (std::uint32_t n = id;; ++n) {
        char text[24];
        std::snprintf(text, sizeof text, "WQX%09u", n);
        const bool taken = std::any_of(state.devices.begin(), state.devices.end(),
                                       [&](const BenchDevice& d) { return d.identity.serial == text; });
        if (!taken) return text;
    }
}

// Ejected and Removed count as attached too: the device still sits in its port, so unplugging it
// is a real change.
bool attached(PlugState s) { return s != PlugState::Unplugged; }

// bench.json for a directory that lost it: every folder that holds a device comes back
// unplugged, and no new device takes the number of a folder that is there.
nlohmann::json adopted_document(const BenchDir& dir, OsFamily os) {
    BenchState state{os, 1, 0, {}};
    for (const std::uint32_t id : dir.device_folders()) {
        // Done before the identity is looked at, so a folder without a device keeps its number
        // reserved: folders 2 and 5 give next_id 6. The largest number is left out because adding
        // one to it would wrap to 0.
        if (id < std::numeric_limits<std::uint32_t>::max()) state.next_id = std::max(state.next_id, id + 1);
        const auto identity = PersistentDevice::stored_identity(dir.device(id));
        if (!identity) continue;
        BenchDevice d;
        d.id = id;
        d.identity = *identity;
        state.devices.push_back(std::move(d));
    }
    nlohmann::json doc = nlohmann::json::object();
    store_bench_state(state, doc);
    return doc;
}

// Runs before the bench lock is taken and before a folder is made, so a refused request leaves no
// trace on disk.
void check_add_options(const AddOptions& options) {
    if (options.capacity_sectors == 0) throw BenchError("a device needs a capacity");
    if (options.capacity_sectors > kMaxCapacitySectors)
        throw BenchError("a capacity of " + std::to_string(options.capacity_sectors) +
                         " sectors does not fit the device's 32-bit sector counts (at most " +
                         std::to_string(kMaxCapacitySectors) + ")");
    if (options.serial) {
        const std::string why = serial_problem(*options.serial);
        if (!why.empty()) throw BenchError("bad serial: " + why);
    }
}

}  // namespace

// The library sees a C string, which ends at the first NUL: "AB\0C" would be judged as "AB". The
// separate search for a NUL closes that gap.
std::string serial_problem(std::string_view serial) {
    // The rule is the library's, which the serial commands of the front ends share.
    if (IsStorableDescriptorText(std::string(serial).c_str(), WQX_TEXT_SERIAL) != 0 &&
        serial.find('\0') == std::string_view::npos)
        return {};
    // The reasons are sorted out after the refusal, the specific ones first: 31 characters are
    // reported as too long even when one of them is also unprintable.
    if (serial.empty()) return "it needs at least one character";
    if (serial.size() > kMaxSerialChars)
        return std::to_string(serial.size()) + " characters, the device keeps at most " +
               std::to_string(kMaxSerialChars);
    return "printable ASCII characters only";
}

// Separate mutexes cover the controller map and the cached state, so a slow opening of a device
// does not hold up a thread that just reads the bench state.
struct Bench::Impl {
    BenchDir dir;
    OsFamily os;
    std::mutex mutex;  // guards `controllers`
    // The map owns the controllers through pointers, so a reference handed out stays good while
    // other devices are opened and ends with forget().
    std::map<std::uint32_t, std::unique_ptr<PersistentDevice>> controllers;
    // The state as last read, with the generation read before it: every change of
    // bench.json moves the generation, so an unmoved one means the copy is current.
    mutable std::mutex state_mutex;
    // Shared and const: a reader keeps its snapshot while another thread puts a newer one here.
    mutable std::shared_ptr<const BenchState> last_read;
    mutable std::uint64_t last_read_generation = 0;

    Impl(BenchDir d, OsFamily o) : dir(std::move(d)), os(o) {}

    std::filesystem::path document_file() const { return dir.dir() / "bench.json"; }

    std::shared_ptr<const BenchState> load() const {
        // Taken before the read. If bench.json changes in between, the newer state is filed under
        // the older number and the next call merely reads again; the opposite order could label an
        // old state as current.
        const std::uint64_t generation = dir.generation();
        {
            const std::lock_guard lock(state_mutex);
            if (last_read && last_read_generation == generation) return last_read;
        }
        // Reading and parsing happen with no lock held, so two threads may both do it. Whichever
        // stores last wins, and a copy with an outdated generation is replaced at the next call.
        auto fresh = std::make_shared<const BenchState>(parse_bench_state(dir.read(), document_file()));
        const std::lock_guard lock(state_mutex);
        last_read = fresh;
        last_read_generation = generation;
        return fresh;
    }

    // Runs `change` on the bench state under the bench lock; writes it back (and bumps the
    // generation) only when `change` returns true.
    template <typename Change>
    void change(Change&& change) {
        // The state is parsed from the document the update hands in, since the cached copy may
        // predate the lock. An exception from `change` skips store_bench_state(), so `doc` is left
        // untouched.
        dir.update([&](nlohmann::json& doc) {
            BenchState state = parse_bench_state(doc, document_file());
            if (!change(state)) return false;
            store_bench_state(state, doc);
            return true;
        });
    }

    // The reference points into state.devices and is good until an element is added or erased.
    static BenchDevice& require(BenchState& state, std::uint32_t id) {
        BenchDevice* d = state.find(id);
        if (!d) throw BenchError("no device " + std::to_string(id) + " on the bench");
        return *d;
    }

    // Looks without opening: nullptr means that this Bench has no controller for the device yet.
    PersistentDevice* opened(std::uint32_t id) {
        std::lock_guard lock(mutex);
        auto it = controllers.find(id);
        return it == controllers.end() ? nullptr : it->second.get();
    }

    PersistentDevice& controller(std::uint32_t id) {
        std::lock_guard lock(mutex);
        // The lock is held through the opening, so two threads asking for the same device get one
        // object. operator[] puts in an empty slot first; when the opening throws, the slot is
        // taken out again and the next call starts afresh.
        auto& slot = controllers[id];
        if (!slot) {
            try {
                slot = std::make_unique<PersistentDevice>(dir.device(id));
            } catch (...) {
                controllers.erase(id);
                throw;
            }
        }
        return *slot;
    }

    // Leaves the plugged set: letters freed, the event noted in the device trace. A
    // device whose files are unusable leaves all the same, without the note.
    void take_out(BenchDevice& d, PlugState to, const char* event) {
        d.state = to;
        d.letters.clear();
        note(d.id, event);
    }

    // Opens the controller if need be, so a device not used so far in this process gets its event
    // too. A StoreError is dropped because the trace must not block an unplug; other exceptions
    // pass through.
    void note(std::uint32_t id, const char* event) {
        try {
            controller(id).note(event);
        } catch (const StoreError&) {
        }
    }

    // Destroys the controller, so references obtained from controller() end here. An id that was
    // not opened is no error.
    void forget(std::uint32_t id) {
        std::lock_guard lock(mutex);
        controllers.erase(id);
    }

    // The lowest number from next_id whose folder does not exist yet, with that folder
    // made; a folder that is there (a device of a lost bench.json, anything) is skipped.
    std::uint32_t new_folder(BenchState& state) {
        std::error_code ec;
        fs::create_directories(dir.dir() / "devices", ec);
        for (std::uint32_t id = state.next_id;; ++id) {
            const fs::path folder = dir.device_path(id);
            // Testing and making are one step, so two callers cannot both claim a folder. False
            // without an error means that the folder exists and the next number is tried; false
            // with an error ends the search. With next_id 4 and folders 4 and 5 present, the
            // result is 6 and next_id becomes 7.
            if (fs::create_directory(folder, ec)) {
                fs::permissions(folder, fs::perms::owner_all, ec);
                state.next_id = id + 1;
                return id;
            }
            if (ec) throw StoreError(folder, "cannot create the device folder: " + ec.message());
        }
    }

    // The device's side of a plug: it powers up and shows its units. Only its own lock
    // is held for that, so that a caller which does it before taking the bench lock does
    // not make every other device's plug wait for this one's state to be written.
    std::vector<Unit> power_up(std::uint32_t id) {
        // The units are asked for after power_on(), so the letters follow what the device shows
        // once it is running. A device that cannot be opened throws here, before its record is
        // touched.
        PersistentDevice& c = controller(id);
        c.power_on();
        c.note("plug");
        return c.units();
    }

    // The host's side, under the bench lock: letters for the units the device showed.
    static void seat(BenchState& state, BenchDevice& d, const std::vector<Unit>& units) {
        // The list passed in includes this device itself, which is why replug() clears its old
        // letters before coming here.
        d.letters = assign_letters(state.devices, units);
        d.state = PlugState::Plugged;
        // Raised before use: the first plug on a bench gets 1, and 0 is left for devices that were
        // not plugged yet.
        d.plug_order = ++state.plug_counter;
    }

    // Both halves in one go, under the bench lock its callers hold through change(); replug() runs
    // them apart. `d` must be an element of state.devices, or the letters would not be stored.
    void plug_in(BenchState& state, BenchDevice& d) { seat(state, d, power_up(d.id)); }
};

Bench::Bench(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because unique_ptr needs the complete Impl to destroy it, and the header just
// declares it.
Bench::Bench(Bench&&) noexcept = default;
Bench& Bench::operator=(Bench&&) noexcept = default;
Bench::~Bench() = default;

Bench Bench::init(const std::filesystem::path& dir, OsFamily os) {
    // The callback makes the document for a bench that lacks one. The result is then read back
    // through open(), so its system family comes from bench.json and not from `os`.
    BenchDir::create(dir, [os](const BenchDir& d) { return adopted_document(d, os); });
    return open(dir);
}

Bench Bench::open(const std::filesystem::path& dir) {
    if (!BenchDir::exists(dir)) throw BenchError("no bench in " + dir.string() + " (create one with bench init)");
    // The document is read once: the state it holds is the first one load() gives.
    BenchDir::Opened opened = BenchDir::open_reading(dir);
    auto state = std::make_shared<const BenchState>(parse_bench_state(opened.document, dir / "bench.json"));
    // The family is copied out before `state` is moved into the cache below.
    auto impl = std::make_unique<Impl>(std::move(opened.dir), state->os);
    // Set without the mutex: no other thread can know this Impl yet.
    impl->last_read = std::move(state);
    impl->last_read_generation = opened.generation;
    return Bench(std::move(impl));
}

bool Bench::exists(const std::filesystem::path& dir) { return BenchDir::exists(dir); }
std::string Bench::access_problem(const std::filesystem::path& dir) { return BenchDir::access_problem(dir); }

const std::filesystem::path& Bench::dir() const { return impl_->dir.dir(); }
OsFamily Bench::os() const { return impl_->os; }

BenchDevice Bench::add(const AddOptions& options) {
    check_add_options(options);
    BenchDevice added;
    impl_->change([&](BenchState& state) {
        BenchDevice d;
        // The folder comes first because it settles the number, which the generated serial starts
        // from.
        d.id = impl_->new_folder(state);
        d.identity.model = options.model;
        d.identity.capacity_sectors = options.capacity_sectors;
        // A serial given by the caller is taken as it is, even if another device has it;
        // uniqueness is sought for generated ones.
        d.identity.serial = options.serial ? *options.serial : generated_serial(state, d.id);
        d.identity.signature = options.signature;
        d.identity.pid = options.pid;
        try {
            DeviceDir folder = impl_->dir.device(d.id);
            PersistentDevice::create(folder, d.identity);
            state.devices.push_back(d);
            // Plugged as an element of the list, so the letters land in the state that gets
            // stored. A device that fails to power up undoes the whole add, not just the plug.
            if (options.plug) impl_->plug_in(state, state.devices.back());
        } catch (...) {
            // The folder is this call's own: nothing else knows its number yet.
            impl_->forget(d.id);
            // An error of the cleanup is dropped so that the caller sees the failure that caused
            // it.
            std::error_code ignored;
            fs::remove_all(impl_->dir.device_path(d.id), ignored);
            throw;
        }
        // Copied from the list because `d` was pushed before the plug and lacks the letters, state
        // and plug order.
        added = state.devices.back();
        return true;
    });
    return added;
}

void Bench::discard(std::uint32_t id) {
    // The record goes first, then the controller, then the files. If the folder cannot be removed,
    // the device is off the bench all the same, and new_folder() steps over what is left.
    impl_->change([&](BenchState& state) {
        // Called for its exception: without it an unknown id would pass as an erase of nothing,
        // and the code below would go on to remove a folder.
        Impl::require(state, id);
        std::erase_if(state.devices, [id](const BenchDevice& d) { return d.id == id; });
        return true;
    });
    impl_->forget(id);
    const fs::path folder = impl_->dir.device_path(id);
    std::error_code ec;
    fs::remove_all(folder, ec);
    if (ec) throw StoreError(folder, "cannot remove the device folder: " + ec.message());
}

std::vector<BenchDevice> Bench::devices() const { return impl_->load()->devices; }

std::optional<BenchDevice> Bench::device(std::uint32_t id) const {
    // The local pointer keeps the snapshot alive while `d` points into it. The caller gets a copy,
    // which does not follow later changes.
    const auto state = impl_->load();
    const BenchDevice* d = state->find(id);
    return d ? std::optional<BenchDevice>(*d) : std::nullopt;
}

std::optional<std::pair<BenchDevice, UnitLetter>> Bench::find_letter(char letter) const {
    // Letters are stored as capitals, so 'd' finds D. The cast to unsigned char is needed because
    // toupper is undefined for negative values other than EOF.
    const char wanted = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    const auto state = impl_->load();
    for (const BenchDevice& d : state->devices) {
        if (d.state != PlugState::Plugged) continue;
        for (const UnitLetter& u : d.letters)
            if (u.letter == wanted) return std::make_pair(d, u);
    }
    return std::nullopt;
}

BenchDevice Bench::plug(std::uint32_t id) {
    BenchDevice result;
    impl_->change([&](BenchState& state) {
        BenchDevice& d = Impl::require(state, id);
        // A plugged device is left alone: no power cycle, no write, and its present record is
        // returned. An ejected or removed one is powered up and gets letters anew.
        const bool change = d.state != PlugState::Plugged;
        if (change) impl_->plug_in(state, d);
        result = d;
        return change;
    });
    return result;
}

void Bench::unplug(std::uint32_t id) {
    impl_->change([&](BenchState& state) {
        BenchDevice& d = Impl::require(state, id);
        // Returning false leaves bench.json and its generation as they are, so other readers need
        // not parse it again.
        if (!attached(d.state)) return false;
        impl_->take_out(d, PlugState::Unplugged, "unplug");
        return true;
    });
}

// The device is power-cycled before the bench lock is taken (its own lock orders it
// against the commands sent to it); only the letters are given under the bench lock.
BenchDevice Bench::replug(std::uint32_t id) {
    // This snapshot serves to refuse an unknown id and to decide on the note. The device is looked
    // up again under the lock, since it may have been discarded meanwhile.
    const std::optional<BenchDevice> before = device(id);
    if (!before) throw BenchError("no device " + std::to_string(id) + " on the bench");
    if (attached(before->state)) impl_->note(id, "unplug");
    const std::vector<Unit> units = impl_->power_up(id);
    BenchDevice result;
    impl_->change([&](BenchState& state) {
        BenchDevice& d = Impl::require(state, id);
        // No unplug was stored, so the record may still hold the old letters. Clearing them first
        // makes them available to the device again.
        d.letters.clear();
        Impl::seat(state, d, units);
        result = d;
        return true;
    });
    return result;
}

void Bench::eject(std::uint32_t id) {
    impl_->change([&](BenchState& state) {
        BenchDevice& d = Impl::require(state, id);
        // Stopping a device that is already stopped, removed or unplugged changes nothing and is
        // not an error.
        if (d.state != PlugState::Plugged) return false;
        impl_->take_out(d, PlugState::Ejected, "eject");
        return true;
    });
}

void Bench::remove(std::uint32_t id) {
    impl_->change([&](BenchState& state) {
        BenchDevice& d = Impl::require(state, id);
        // An ejected device may be removed too. That changes how it returns: rescan() picks up
        // Removed devices, while an Ejected one waits for plug().
        if (d.state != PlugState::Plugged && d.state != PlugState::Ejected) return false;
        impl_->take_out(d, PlugState::Removed, "remove");
        return true;
    });
}

void Bench::rescan() {
    impl_->change([&](BenchState& state) {
        // Pointers into state.devices, good for the whole callback because nothing here adds or
        // erases a device.
        std::vector<BenchDevice*> removed;
        for (auto& d : state.devices)
            if (d.state == PlugState::Removed) removed.push_back(&d);
        // They come back in the order they were attached, so they get their old letters
        // back when nothing else took them.
        std::sort(removed.begin(), removed.end(),
                  [](const BenchDevice* a, const BenchDevice* b) { return a->plug_order < b->plug_order; });
        // Each plug hands out a new order in this same sequence: old orders 3 and 5 with the
        // counter at 6 become 7 and 8, so a later rescan sorts them alike. If one device fails to
        // power up, the exception leaves the whole rescan unstored.
        for (BenchDevice* d : removed) impl_->plug_in(state, *d);
        return !removed.empty();
    });
}

PersistentDevice& Bench::controller(std::uint32_t id) {
    if (PersistentDevice* open = impl_->opened(id)) return *open;  // the command path: no bench.json read
    // Asked before the first opening, so an id that is not on the bench gives a BenchError instead
    // of an attempt to open its folder.
    if (!device(id)) throw BenchError("no device " + std::to_string(id) + " on the bench");
    return impl_->controller(id);
}

bool Bench::holds_file(const std::filesystem::path& file) const {
    std::error_code ec;
    // weakly_canonical resolves links in the part of a path that exists and accepts a tail that
    // does not, so an output file can be judged before it is created.
    const fs::path bench = fs::weakly_canonical(fs::absolute(dir()), ec);
    const fs::path target = fs::weakly_canonical(fs::absolute(file), ec);
    if (ec) return false;
    // Compared by path components, not by text: for a bench in /a/bench, /a/bench/devices/1 gives
    // "devices/1", while /a/bench2/x gives "../bench2/x" and is outside. An empty result means
    // that no relative path exists, as between two drives.
    const fs::path inside = target.lexically_relative(bench);
    if (!inside.empty() && *inside.begin() != "..") return true;
    // A hard link elsewhere to one of the bench's files.
    FileInfo info;
    // A file with a single link has no second name, which spares most calls the walk through the
    // whole bench.
    if (!path_info(file, info) || !info.regular || info.links < 2) return false;
    for (auto it = fs::recursive_directory_iterator(bench, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        FileInfo other;
        if (path_info(it->path(), other, false) && other.id == info.id) return true;
    }
    return false;
}

void Bench::check_output(const std::filesystem::path& file) const {
    if (holds_file(file))
        throw BenchError("will not write over the bench's own files: " + file.string() + " belongs to the bench in " +
                         dir().string());
}

void Bench::export_unit(char letter, const std::filesystem::path& file) {
    // Comes first, so a refused target is not touched even when the letter is good.
    check_output(file);
    const auto found = find_letter(letter);
    if (!found) throw BenchError(std::string("no unit on ") + letter + ":");
    PersistentDevice& device = impl_->controller(found->first.id);
    // The size, the reads and the data ranges below use this one view, so they describe the same
    // medium.
    const auto view = current_view(device, found->second.lun);
    if (!view) throw BenchError(std::string("the unit on ") + letter + ": does not answer");
    write_raw_image(
        file, view->size_bytes(),
        [&](std::uint64_t offset, std::span<std::uint8_t> out) { return read_view(device, *view, offset, out); },
        view_data_ranges(device, *view));
}

std::uint64_t Bench::import_unit(char letter, const std::filesystem::path& file) {
    const std::string unit = std::string(1, letter) + ":";
    const auto found = find_letter(letter);
    if (!found) throw BenchError("no unit on " + unit);
    PersistentDevice& device = impl_->controller(found->first.id);
    const auto view = current_view(device, found->second.lun);
    if (!view) throw BenchError("the unit on " + unit + " does not answer");
    // These checks come before the first write, so an image refused here leaves the unit's
    // contents as they were.
    if (view->type == UnitType::CdRom)
        throw BenchError(unit + " is a CD-ROM unit: the host does not write it as a disk (load an image with `iso`)");
    // Tested ahead of the size, so that the message names the closed view and not an image that is
    // too large.
    if (view->region.length == 0) throw BenchError(unit + " shows no medium (its security view is closed)");
    if (view->read_only) throw BenchError(unit + " is read-only");
    std::error_code ec;
    const std::uint64_t bytes = std::filesystem::file_size(file, ec);
    if (ec) throw BenchError("cannot read " + file.string() + ": " + ec.message());
    // An image of exactly the unit's size passes; a smaller one leaves the rest of the unit alone.
    if (bytes > view->size_bytes())
        throw BenchError(file.string() + " holds " + std::to_string(bytes) + " bytes, more than the " +
                         std::to_string(view->size_bytes()) + " of " + unit);

    constexpr std::uint64_t kSector = 512;
    // The device counts in sectors from its own beginning, the scan in bytes from the image's:
    // with a start of 2048, the data at byte 4096 goes to sector 2048 + 8 = 2056.
    const std::uint64_t start = view->region.start;
    // Builds the exception for both callbacks. Chunks written before the refused one stay written.
    const auto refused = [&](std::uint64_t offset) {
        return BenchError("cannot write " + unit + " at byte " + std::to_string(offset));
    };
    scan_raw_image(
        file, kSector,
        [&](std::uint64_t offset, std::span<const std::uint8_t> data) {
            if (!device.write_flat(start + offset / kSector, data)) throw refused(offset);
        },
        [&](std::uint64_t offset, std::uint64_t length) {
            // The division relies on the scan giving zero runs in whole sectors, which is why it
            // is passed kSector.
            if (!device.zero_flat(start + offset / kSector, length / kSector)) throw refused(offset);
        });
    // Counts the padding of the last sector: an image of 1000 bytes returns 1024.
    return common::RoundUp(bytes, kSector);
}

std::uint64_t Bench::generation() const { return impl_->dir.generation(); }

}  // namespace wqx::sim
