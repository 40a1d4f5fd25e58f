/*
 * Serves adapter-library calls by turning each request into a Command for the matching bench
 * device's controller. A caller loads the library for a module handle, passes that handle to
 * support_info and send_command, and may create an event whose handle goes into the request's
 * SRB_PostProc. send_command runs the request to its end before it returns, stores the status,
 * then signals that event. mutex_ guards the load count and the event map, while each Event has
 * its own mutex for its flag.
 */
#include "sim/machine/sim_aspi.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>

namespace wqx::sim {

namespace {

constexpr std::string_view kLibraryName = "wnaspi32.dll";
constexpr std::string_view kEntries[] = {"GetASPI32SupportInfo", "SendASPI32Command"};

// ASPI status codes beyond the ones the command logic tests for.
constexpr std::uint8_t kStatusInvalidCommand = 0x80;
constexpr std::uint8_t kStatusInvalidAdapter = 0x81;
constexpr std::uint8_t kStatusNoDevice = 0x82;
constexpr std::uint8_t kStatusInvalidRequest = 0xE0;
constexpr std::uint8_t kStatusNoAdapters = 0xE8;
constexpr std::uint8_t kFlagDirIn = 0x08;
constexpr std::uint8_t kFlagDirOut = 0x10;
constexpr std::uint8_t kTargetCheckCondition = 0x02;

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The module name as the system's loader compares it: without a folder, any case, the
// ".dll" extension implied.
bool names_the_library(std::string_view name) {
    // For example, "C:\X\WNASPI32" is cut to "wnaspi32" and becomes "wnaspi32.dll", which matches;
    // a name that already holds a dot gets no extension.
    const auto slash = name.find_last_of("\\/");
    std::string base = lower(slash == std::string_view::npos ? name : name.substr(slash + 1));
    if (base.find('.') == std::string::npos) base += ".dll";
    return base == kLibraryName;
}

Direction direction_of(std::uint8_t flags) {
    // With both direction bits set, the transfer counts as In.
    if (flags & kFlagDirIn) return Direction::In;
    if (flags & kFlagDirOut) return Direction::Out;
    return Direction::None;
}

// Fixed-format sense data, as much as the request has room for.
void fill_sense(host::AspiExecRequest& r, const Sense& sense) {
    std::uint8_t data[18] = {};
    data[0] = 0x70;
    data[2] = sense.key;
    data[7] = 10;
    data[12] = sense.asc;
    data[13] = sense.ascq;
    std::memset(r.SenseArea, 0, sizeof r.SenseArea);
    // The copy takes the smallest of the three sizes, so neither array is overrun; a SRB_SenseLen
    // of 8, for example, drops asc and ascq, which sit at offsets 12 and 13.
    std::memcpy(r.SenseArea, data, std::min<std::size_t>({r.SRB_SenseLen, sizeof r.SenseArea, sizeof data}));
}

}  // namespace

struct SimAspi::Event {
    std::mutex mutex;
    std::condition_variable changed;
    bool signalled = false;
};

SimAspi::SimAspi(HostContext& context) : ctx_(context), module_(context.handles.next()) {}
SimAspi::~SimAspi() = default;

host::Handle SimAspi::load_library(std::string_view name) {
    if (ctx_.bench.os() != OsFamily::Legacy || !names_the_library(name)) {
        ctx_.set_error(error::kModNotFound);
        return 0;
    }
    std::lock_guard lock(mutex_);
    // Every successful load returns the same handle, so after two loads the library stays loaded
    // until the second free.
    ++references_;
    return module_;
}

void SimAspi::free_library(host::Handle module) {
    std::lock_guard lock(mutex_);
    if (module == module_ && references_ > 0) --references_;
}

bool SimAspi::loaded(host::Handle module) {
    std::lock_guard lock(mutex_);
    return module == module_ && references_ > 0;
}

bool SimAspi::has_entry(host::Handle module, std::string_view entry) {
    return loaded(module) && std::find(std::begin(kEntries), std::end(kEntries), entry) != std::end(kEntries);
}

std::uint32_t SimAspi::support_info(host::Handle module) {
    if (!loaded(module)) return 0;
    return ctx_.guarded(std::uint32_t{kStatusNoAdapters} << 8, [&] {
        // The count shares the result with the status: status in bits 8 to 15, count in the low
        // byte. Capping at 255 keeps a larger count from spilling into the status; no devices
        // gives 0xE800.
        const std::size_t adapters = std::min<std::size_t>(ctx_.plugged.current()->devices.size(), 255);
        if (adapters == 0) return std::uint32_t{kStatusNoAdapters} << 8;
        return std::uint32_t{host::kAspiStatusCompleted} << 8 | static_cast<std::uint32_t>(adapters);
    });
}

std::uint8_t SimAspi::execute(host::AspiExecRequest& r) {
    if (r.SRB_Cmd != host::kAspiExecCommand) return kStatusInvalidCommand;
    if (r.SRB_CDBLen == 0 || r.SRB_CDBLen > sizeof r.CDBByte) return kStatusInvalidRequest;
    // A null buffer is accepted when its length is zero or no direction bit is set, as no data is
    // then transferred.
    if (r.SRB_BufLen != 0 && r.SRB_BufPointer == nullptr && direction_of(r.SRB_Flags) != Direction::None)
        return kStatusInvalidRequest;

    // One snapshot serves both the bounds check and the lookup, so a plug change in between cannot
    // make the index stale. device refers into it, so it must stay in scope while device is used.
    const auto snapshot = ctx_.plugged.current();
    if (r.SRB_HaId >= snapshot->devices.size()) return kStatusInvalidAdapter;
    if (r.SRB_Target != 0) return kStatusNoDevice;
    const BenchDevice& device = snapshot->devices[r.SRB_HaId];

    // Only SRB_CDBLen bytes go to the device; the controller sees the rest of its
    // 16-byte command block as zeros.
    std::uint8_t cdb[sizeof r.CDBByte] = {};
    std::memcpy(cdb, r.CDBByte, r.SRB_CDBLen);
    Command command;
    command.cdb = cdb;
    command.lun = r.SRB_Lun;
    command.direction = direction_of(r.SRB_Flags);
    if (command.direction != Direction::None)
        command.data = std::span<std::uint8_t>(static_cast<std::uint8_t*>(r.SRB_BufPointer), r.SRB_BufLen);

    const TransportInfo info{0, false, "aspi", ctx_.clock.now_ms()};
    const Outcome outcome = ctx_.bench.controller(device.id).execute(command, info);
    r.SRB_HaStat = 0;
    r.SRB_TargStat = outcome.good ? 0 : kTargetCheckCondition;
    if (!outcome.good) fill_sense(r, outcome.sense);
    return outcome.good ? host::kAspiStatusCompleted : host::kAspiStatusError;
}

std::uint32_t SimAspi::send_command(host::Handle module, host::AspiExecRequest& request) {
    if (!loaded(module)) {
        request.SRB_Status = kStatusInvalidRequest;
    } else {
        request.SRB_Status = ctx_.guarded(host::kAspiStatusError, [&] { return execute(request); });
    }
    // Signalled last, and for failed requests too, so a caller that wakes finds SRB_Status already
    // set. A handle with no event is ignored.
    signal(request.SRB_PostProc);
    return request.SRB_Status;
}

// Hands out a shared copy and drops mutex_ before the caller locks the event, so a long wait does
// not block other calls and close_event can erase the entry while a waiter still uses the event.
std::shared_ptr<SimAspi::Event> SimAspi::event(host::Handle handle) {
    std::lock_guard lock(mutex_);
    auto it = events_.find(handle);
    return it == events_.end() ? nullptr : it->second;
}

void SimAspi::signal(host::Handle handle) {
    if (auto e = event(handle)) {
        std::lock_guard lock(e->mutex);
        e->signalled = true;
        e->changed.notify_all();
    }
}

host::Handle SimAspi::create_event() {
    const host::Handle h = ctx_.handles.next();
    std::lock_guard lock(mutex_);
    events_[h] = std::make_shared<Event>();
    return h;
}

void SimAspi::reset_event(host::Handle handle) {
    if (auto e = event(handle)) {
        std::lock_guard lock(e->mutex);
        e->signalled = false;
    }
}

bool SimAspi::wait_event(host::Handle handle, std::uint32_t timeout_ms) {
    auto e = event(handle);
    if (!e) {
        ctx_.set_error(error::kInvalidHandle);
        return false;
    }
    std::unique_lock lock(e->mutex);
    // The flag stays set after a successful wait, so later waits also succeed until reset_event
    // clears it.
    if (e->signalled) return true;
    if (ctx_.clock.mode() == ClockMode::Virtual) {
        // Nothing else can signal it in virtual time: the wait runs out at once.
        lock.unlock();
        ctx_.clock.sleep_ms(timeout_ms);
        lock.lock();
        return e->signalled;
    }
    return e->changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return e->signalled; });
}

void SimAspi::close_event(host::Handle handle) {
    std::lock_guard lock(mutex_);
    events_.erase(handle);
}

}  // namespace wqx::sim
