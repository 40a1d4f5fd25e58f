#include "sim/controller/persistent_device.h"

#include <cstdio>
#include <mutex>

#include "sim/controller/bytes.h"
#include "sim/controller/profile.h"
#include "sim/controller/state_json.h"
#include "sim/controller/trace_data.h"

namespace wqx::sim {
namespace {

// The files of a device folder.
constexpr std::string_view kIdentityFile = "device.json";
constexpr std::string_view kCidFile = "cid.bin";
constexpr std::string_view kWproFile = "wpro.bin";
constexpr std::string_view kRamFile = "ram.json";
constexpr std::string_view kFaultsFile = "faults.json";
// The number of the last trace line, shared by every process that uses the device.
constexpr std::string_view kSeqFile = "trace.seq";

// Runs `parse` on a file's content; any failure becomes a StoreError naming the file.
template <typename F>
auto parsed(const fs::path& file, F&& parse) {
    try {
        return parse();
    } catch (const StoreError&) {
        throw;
    } catch (const std::exception& e) {
        throw StoreError(file, e.what());
    }
}

nlohmann::json required_doc(const DeviceDir& dir, std::string_view name) {
    auto doc = dir.read_doc(name);
    if (!doc) throw StoreError(dir.dir() / name, "missing");
    return *doc;
}

std::vector<std::uint8_t> required_blob(const DeviceDir& dir, std::string_view name, std::size_t size) {
    auto blob = dir.read_blob(name);
    if (!blob) throw StoreError(dir.dir() / name, "missing");
    if (blob->size() != size)
        throw StoreError(dir.dir() / name,
                         "holds " + std::to_string(blob->size()) + " bytes, expected " + std::to_string(size));
    return *blob;
}

// The flash as the device folder's sparse image.
class ImageMedium final : public Medium {
public:
    explicit ImageMedium(SparseImage& image) : image_(image) {}
    std::uint64_t sectors() const override { return image_.size() / 512; }
    bool read(std::uint64_t sector, std::span<std::uint8_t> out) override {
        return fits(sector, out.size()) && image_.read(sector * 512, out);
    }
    bool write(std::uint64_t sector, std::span<const std::uint8_t> in) override {
        return fits(sector, in.size()) && image_.write(sector * 512, in);
    }

private:
    bool fits(std::uint64_t sector, std::size_t bytes) const {
        return bytes % 512 == 0 && bytes::run_fits(sector, bytes / 512, sectors());
    }
    SparseImage& image_;
};

void write_nv(DeviceDir& dir, const Profile& p, const NvState& nv) {
    dir.write_blob(kCidFile, nv.cid);
    if (p.wpro_bytes != 0) dir.write_blob(kWproFile, nv.wpro);
}

// The files of `now` that differ from `stored`, written; true when one was. A command
// that rewrote a block with what it held (a serial set again, a page rewritten whole)
// changes no file, and costs none of the syncs a replaced file takes.
bool write_nv_changes(DeviceDir& dir, const Profile& p, const NvState& now, NvState& stored) {
    bool wrote = false;
    if (now.cid != stored.cid) {
        dir.write_blob(kCidFile, now.cid);
        stored.cid = now.cid;
        wrote = true;
    }
    if (p.wpro_bytes != 0 && now.wpro != stored.wpro) {
        dir.write_blob(kWproFile, now.wpro);
        stored.wpro = now.wpro;
        wrote = true;
    }
    return wrote;
}

// The note that stands for the lines missing between two entries, numbered as the
// first of them.
TraceEntry lost_lines(const TraceEntry& before, const TraceEntry& after) {
    TraceEntry gap;
    gap.seq = before.seq + 1;
    gap.host_time_ms = after.host_time_ms;
    gap.note = "lost " + std::to_string(after.seq - before.seq - 1) + " trace lines";
    return gap;
}

void warn_trace_lost(const StoreError& error) {
    static std::once_flag once;
    std::call_once(once, [&] { std::fprintf(stderr, "wqx bench: trace lines are lost: %s\n", error.what()); });
}

// Advances the fault list for one command; true when a fault fails it.
bool apply_faults(std::vector<Fault>& faults, std::span<const std::uint8_t> cdb, bool& changed) {
    if (cdb.empty()) return false;
    const std::uint8_t sub = cdb.size() > 1 ? cdb[1] : 0;
    bool fail = false;
    for (auto it = faults.begin(); it != faults.end();) {
        if (it->op != cdb[0] || (it->sub && *it->sub != sub)) {
            ++it;
            continue;
        }
        if (it->after > 0) {
            --it->after;
            changed = true;
            ++it;
            continue;
        }
        fail = true;
        if (it->count == 0) {  // always
            ++it;
            continue;
        }
        changed = true;
        it = --it->count == 0 ? faults.erase(it) : it + 1;
    }
    return fail;
}

}  // namespace

struct PersistentDevice::Impl {
    DeviceIdentity id;
    NvState nv;
    RamState ram;
    std::vector<Fault> faults;
    // What the files hold (as last read or written), so that only a change is written.
    NvState stored_nv;
    nlohmann::json stored_ram;
    std::optional<std::uint64_t> seen;  // the generation of the state held
    SparseImage* image = nullptr;
    std::unique_ptr<ImageMedium> medium;
    std::unique_ptr<Firmware> firmware;
    std::unique_ptr<Generation> seq;
    bool faults_changed = false;
    std::string line;  // the buffer each trace line is built in
    std::mutex mutex;  // one command at a time within this process

    // Re-reads the stored state when another object changed it. Called under the lock.
    void refresh(DeviceDir& dir) {
        const std::uint64_t g = dir.generation().read();
        if (seen && *seen == g) return;
        load(dir);
        seen = g;
    }

    void load(const DeviceDir& dir) {
        const Profile& p = profile_for(id.model);
        NvState n;
        n.cid = required_blob(dir, kCidFile, p.cid_bytes);
        if (p.wpro_bytes != 0) n.wpro = required_blob(dir, kWproFile, p.wpro_bytes);
        RamState r;
        std::optional<nlohmann::json> ram_doc = dir.read_doc(kRamFile);
        if (ram_doc)
            r = parsed(dir.dir() / kRamFile, [&] { return state::ram_from_json(*ram_doc, id.capacity_sectors); });
        std::vector<Fault> f;
        if (auto doc = dir.read_doc(kFaultsFile))
            f = parsed(dir.dir() / kFaultsFile, [&] { return state::faults_from_json(*doc); });
        // Nothing is taken over before every file was read.
        stored_nv = n;
        stored_ram = ram_doc.value_or(nlohmann::json());
        nv = std::move(n);
        ram = std::move(r);
        faults = std::move(f);
        if (firmware && ram.units.empty()) firmware->power_on();
    }

    // Writes back what the last command changed and bumps the generation. When that
    // fails, the state held is dropped: the next command re-reads what is stored, so the
    // device never runs on a change that is not on disk.
    void persist(DeviceDir& dir) {
        try {
            write_back(dir);
        } catch (...) {
            firmware->clear_changes();
            stored_nv = {};  // unknown now: the next write writes all
            stored_ram = nlohmann::json();
            faults_changed = false;
            seen.reset();
            try {
                dir.generation().bump();  // some files may be new: other processes re-read too
            } catch (const StoreError&) {
            }
            throw;
        }
    }

    void write_back(DeviceDir& dir) {
        bool wrote = false;
        if (firmware->nv_changed()) wrote = write_nv_changes(dir, profile_for(id.model), nv, stored_nv);
        if (firmware->ram_changed()) {
            nlohmann::json doc = state::ram_to_json(ram);
            if (doc != stored_ram) {
                // The controller's RAM: a power loss of the machine may take its last
                // change, never its file (the file is synced before its rename).
                dir.write_doc(kRamFile, doc, FolderSync::Never);
                stored_ram = std::move(doc);
                wrote = true;
            }
        }
        if (faults_changed) {
            dir.write_doc(kFaultsFile, state::faults_to_json(faults));
            wrote = true;
        }
        firmware->clear_changes();
        faults_changed = false;
        if (wrote) seen = dir.generation().bump();
    }

    // The trace never changes what a command did: a line that cannot be written is
    // said once on stderr, and the gap it leaves in the numbering shows when the trace
    // is read.
    void append(DeviceDir& dir, TraceEntry& e) {
        try {
            e.seq = seq->bump();
            dir.append_trace(e.write_line(line), e.seq);
        } catch (const StoreError& error) {
            warn_trace_lost(error);
        }
    }
};

void PersistentDevice::create(DeviceDir& dir, const DeviceIdentity& id) {
    const FileLock lock = dir.lock();
    const Profile& p = profile_for(id.model);
    NvState nv = factory_state(id);
    RamState ram;
    ImageMedium medium(dir.media(id.capacity_sectors * 512));
    const Firmware firmware(id, nv, ram, medium);  // powers on: the units of the factory state
    write_nv(dir, p, nv);
    dir.write_doc(kRamFile, state::ram_to_json(ram));
    dir.write_doc(kFaultsFile, state::faults_to_json({}));
    // Last: a folder without its identity is not a device, so an interrupted create
    // never leaves a device with half its files.
    dir.write_doc(kIdentityFile, state::identity_to_json(id));
    dir.generation().bump();
}

std::optional<DeviceIdentity> PersistentDevice::stored_identity(const DeviceDir& dir) {
    const auto doc = dir.read_doc(kIdentityFile);
    if (!doc) return std::nullopt;
    return parsed(dir.dir() / kIdentityFile, [&] { return state::identity_from_json(*doc); });
}

PersistentDevice::PersistentDevice(DeviceDir dir) : dir_(std::move(dir)), impl_(std::make_unique<Impl>()) {
    const FileLock lock = dir_.lock();
    const nlohmann::json doc = required_doc(dir_, kIdentityFile);
    id_ = parsed(dir_.dir() / kIdentityFile, [&] { return state::identity_from_json(doc); });
    impl_->id = id_;
    // Only a device's creation makes its flash: a lost image is an error, not a blank device.
    impl_->image = &dir_.media(id_.capacity_sectors * 512, ImageOpen::Existing);
    impl_->medium = std::make_unique<ImageMedium>(*impl_->image);
    impl_->seq = std::make_unique<Generation>(dir_.dir() / kSeqFile);
    const std::uint64_t g = dir_.generation().read();
    impl_->load(dir_);
    impl_->seen = g;
    impl_->firmware = std::make_unique<Firmware>(impl_->id, impl_->nv, impl_->ram, *impl_->medium);
}

PersistentDevice::~PersistentDevice() = default;

void PersistentDevice::power_on() {
    const std::lock_guard guard(impl_->mutex);
    const FileLock lock = dir_.lock();
    impl_->refresh(dir_);
    impl_->firmware->power_on();
    impl_->persist(dir_);
}

std::vector<Unit> PersistentDevice::units() {
    const std::lock_guard guard(impl_->mutex);
    const FileLock lock = dir_.lock();
    impl_->refresh(dir_);
    return impl_->ram.units;
}

Outcome PersistentDevice::execute(const Command& command, const TransportInfo& info) {
    const std::lock_guard guard(impl_->mutex);
    const FileLock lock = dir_.lock();
    impl_->refresh(dir_);

    TraceEntry e;
    e.host_time_ms = info.host_time_ms;
    e.lun = command.lun;
    e.cdb.assign(command.cdb.begin(),
                 command.cdb.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(command.cdb.size(), 16)));
    e.direction = command.direction;
    e.length = bytes::clamp32(command.data.size());
    e.timeout_seconds = info.timeout_seconds;
    e.buffered = info.buffered;
    e.via = info.via;
    e.flushed = info.flushed;
    e.data = traced_data(id_.model, command.cdb, command.direction, command.data);

    Outcome out;
    if (apply_faults(impl_->faults, command.cdb, impl_->faults_changed)) {
        out = Outcome{false, sense::kHardwareError, 0};
        e.injected = true;
    } else {
        out = impl_->firmware->execute(command);
    }
    impl_->persist(dir_);
    e.good = out.good;
    e.sense = out.sense;
    impl_->append(dir_, e);
    return out;
}

void PersistentDevice::note(const std::string& event, std::uint64_t host_time_ms) {
    const std::lock_guard guard(impl_->mutex);
    const FileLock lock = dir_.lock();
    TraceEntry e;
    e.host_time_ms = host_time_ms;
    e.note = event;
    impl_->append(dir_, e);
}

std::vector<TraceEntry> PersistentDevice::trace() {
    std::vector<std::string> lines;
    {
        const std::lock_guard guard(impl_->mutex);
        const FileLock lock = dir_.lock();
        lines = dir_.read_trace();
    }
    std::vector<TraceEntry> entries;
    entries.reserve(lines.size());
    for (const std::string& line : lines) {
        // A process killed while appending can leave a torn line: it is skipped, and
        // like a line that could not be written, it shows as a gap in the numbering.
        const auto j = nlohmann::json::parse(line, nullptr, false);
        if (!j.is_object()) continue;
        TraceEntry e = TraceEntry::from_json(j);
        if (!entries.empty() && e.seq > entries.back().seq + 1) entries.push_back(lost_lines(entries.back(), e));
        entries.push_back(std::move(e));
    }
    return entries;
}

void PersistentDevice::clear_trace() {
    const std::lock_guard guard(impl_->mutex);
    const FileLock lock = dir_.lock();
    dir_.clear_trace();
}

std::vector<Fault> PersistentDevice::faults() {
    const std::lock_guard guard(impl_->mutex);
    const FileLock lock = dir_.lock();
    impl_->refresh(dir_);
    return impl_->faults;
}

void PersistentDevice::add_fault(const Fault& fault) {
    const std::lock_guard guard(impl_->mutex);
    const FileLock lock = dir_.lock();
    impl_->refresh(dir_);
    impl_->faults.push_back(fault);
    impl_->faults_changed = true;
    impl_->persist(dir_);
}

void PersistentDevice::clear_faults() {
    const std::lock_guard guard(impl_->mutex);
    const FileLock lock = dir_.lock();
    impl_->refresh(dir_);
    impl_->faults.clear();
    impl_->faults_changed = true;
    impl_->persist(dir_);
}

NvState PersistentDevice::nv_state() {
    const std::lock_guard guard(impl_->mutex);
    const FileLock lock = dir_.lock();
    impl_->refresh(dir_);
    return impl_->nv;
}

RamState PersistentDevice::ram_state() {
    const std::lock_guard guard(impl_->mutex);
    const FileLock lock = dir_.lock();
    impl_->refresh(dir_);
    return impl_->ram;
}

bool PersistentDevice::read_flat(std::uint64_t sector, std::span<std::uint8_t> out) {
    const std::lock_guard guard(impl_->mutex);
    const FileLock lock = dir_.lock();
    impl_->refresh(dir_);
    const std::uint64_t space = id_.capacity_sectors - reserved_sectors(id_, impl_->nv);
    if (sector > space || out.size() > (space - sector) * 512) return false;
    return out.empty() || impl_->image->read(sector * 512, out);
}

bool PersistentDevice::write_flat(std::uint64_t sector, std::span<const std::uint8_t> in) {
    const std::lock_guard guard(impl_->mutex);
    const FileLock lock = dir_.lock();
    impl_->refresh(dir_);
    const std::uint64_t space = id_.capacity_sectors - reserved_sectors(id_, impl_->nv);
    if (in.size() % 512 != 0 || sector > space || in.size() / 512 > space - sector) return false;
    return in.empty() || impl_->image->write(sector * 512, in);
}

bool PersistentDevice::zero_flat(std::uint64_t sector, std::uint64_t count) {
    const std::lock_guard guard(impl_->mutex);
    const FileLock lock = dir_.lock();
    impl_->refresh(dir_);
    const std::uint64_t space = id_.capacity_sectors - reserved_sectors(id_, impl_->nv);
    if (sector > space || count > space - sector) return false;
    return impl_->image->zero(sector * 512, count * 512);
}

std::vector<ByteRange> PersistentDevice::flat_data_ranges(std::uint64_t sector, std::uint64_t count) {
    const std::lock_guard guard(impl_->mutex);
    const FileLock lock = dir_.lock();
    return impl_->image->data_ranges(sector * 512, count * 512);
}

}  // namespace wqx::sim
