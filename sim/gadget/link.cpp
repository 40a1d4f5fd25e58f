/*
 * Connects the emulated device to a USB host. serve() loops over wrappers, moving data and status,
 * while a second thread acts out plugging and unplugging. Running a command and handling a plug
 * event both take mutex_, so neither cuts into the other. A command that changes the security
 * state only sets a flag; the second thread re-enumerates once the host has gone quiet.
 */
#include "sim/gadget/link.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

namespace wqx::sim::gadget {

namespace {

constexpr auto kIdleBeforeReenumeration = std::chrono::milliseconds(1000);
constexpr auto kDisconnectedTime = std::chrono::milliseconds(300);

// Commands that never change the security view: the data path and the standard set.
bool may_change_view(std::uint8_t op) { return op >= 0xC0; }

}  // namespace

// sigtimedwait() in plug_events() needs these signals blocked; otherwise either would end the
// process by default. Threads inherit the mask, so this has to run before FunctionFs and Link
// start theirs.
void block_plug_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

Link::Link(PersistentDevice& device, FunctionFs& ffs, std::filesystem::path gadget, std::string udc, std::string log)
    : device_(device),
      ffs_(ffs),
      gadget_(std::move(gadget)),
      udc_(std::move(udc)),
      log_(std::move(log)),
      target_([this](const Command& c) {
          return device_.execute(c, TransportInfo{0, false, "usb", 0});
      }) {
    // Runs before the event thread exists, so it needs no lock here.
    power_on();
    events_ = std::thread([this] { plug_events(); });
}

Link::~Link() {
    if (events_.joinable()) events_.detach();
}

void Link::log(const std::string& line) {
    std::fprintf(stderr, "wqx-gadget: %s\n", line.c_str());
    if (log_.empty()) return;
    std::ofstream(log_, std::ios::app) << line << '\n';
}

void Link::power_on() {
    device_.power_on();
    const auto units = device_.units();
    // The host is told the highest LUN, so four units give 3. Taking at least 1 keeps an empty
    // list from wrapping below zero.
    ffs_.set_max_lun(static_cast<std::uint8_t>(std::max<std::size_t>(units.size(), 1) - 1));
    // The new baseline against which after_command() looks for a change.
    security_open_ = device_.ram_state().security_open;
    target_.reset();
}

// Unbinding the gadget from its USB device controller is the cable coming out;
// binding it again, the cable going in.
void Link::connect(bool on) { std::ofstream(gadget_ / "UDC") << (on ? udc_ : std::string()) << '\n'; }

// SIGHUP and SIGUSR1 arrive here, and the idle re-enumeration is timed here.
void Link::plug_events() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGUSR1);
    // The 100 ms limit lets the wait end without a signal, so that the idle check gets its turn.
    const timespec tick{0, 100'000'000};
    for (;;) {
        const int sig = sigtimedwait(&set, nullptr, &tick);
        // Held through the pauses below too, so serve_one() cannot run a command between unplug
        // and replug.
        std::lock_guard lock(mutex_);
        if (sig == SIGHUP) {
            connect(false);
            std::this_thread::sleep_for(kDisconnectedTime);
            power_on();
            reenumerate_ = false;
            connect(true);
            log("replug");
        } else if (sig == SIGUSR1) {
            connect(false);
            log("unplugged");
        } else if (reenumerate_ && std::chrono::steady_clock::now() - last_command_ >= kIdleBeforeReenumeration) {
            // Each command restarts the wait: after commands at 0 and 600 ms this happens at 1600
            // ms at the earliest. power_on() is not called, so the device keeps the state that the
            // command set.
            reenumerate_ = false;
            connect(false);
            std::this_thread::sleep_for(kDisconnectedTime);
            connect(true);
            log("reenumerated");
        }
    }
}

void Link::after_command(const Cbw& cbw) {
    last_command_ = std::chrono::steady_clock::now();
    if (!may_change_view(cbw.cb[0])) return;
    const bool open = device_.ram_state().security_open;
    if (open != security_open_) {
        security_open_ = open;
        reenumerate_ = true;
    }
}

void Link::serve_one(const Cbw& cbw) {
    std::vector<std::uint8_t> data(cbw.length);
    // If the host's data does not arrive in full, the command is not run and no status is sent.
    if (!cbw.data_in && !data.empty() && !ffs_.read_exact(data)) return;
    Reply reply;
    {
        // Bulk transfers stay outside the lock, so a slow host does not hold up plug events.
        std::lock_guard lock(mutex_);
        reply = target_.run(cbw, data);
        after_command(cbw);
    }
    if (cbw.data_in && !data.empty() && !ffs_.write_all(data)) return;
    const auto csw = make_csw(cbw.tag, reply.residue, reply.status);
    ffs_.write_all(csw);
}

void Link::serve() {
    // Larger than a wrapper, so an overlong transfer shows more than 31 bytes and is refused.
    std::uint8_t buffer[512];
    for (;;) {
        if (ffs_.take_reset()) target_.reset();
        const long n = ffs_.read_some(buffer);
        if (n < 0) {
            // Not configured yet, or the cable is out: wait for the host.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        const auto cbw = parse_cbw(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)));
        if (!cbw) {
            ffs_.stall();
            continue;
        }
        serve_one(*cbw);
    }
}

}  // namespace wqx::sim::gadget
