// The gadget's side of the cable: the command loop over the bulk endpoints, and the
// plug events (re-plug, cable pulled, re-enumeration after a login change) done by
// unbinding the gadget from its USB device controller and binding it again.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "sim/controller/persistent_device.h"
#include "sim/gadget/bot.h"
#include "sim/gadget/ffs.h"

namespace wqx::sim::gadget {

// Blocks the plug signals in the calling thread and every thread it starts later, so
// that only the link's event thread takes them. Call it before any thread starts.
void block_plug_signals();

class Link {
public:
    // `gadget`: the gadget's configfs folder; `udc`: the controller it binds to.
    Link(PersistentDevice& device, FunctionFs& ffs, std::filesystem::path gadget, std::string udc, std::string log);
    ~Link();
    // Serves commands until the process ends.
    void serve();

private:
    void plug_events();
    void serve_one(const Cbw& cbw);
    void after_command(const Cbw& cbw);
    void connect(bool on);
    void power_on();
    void log(const std::string& line);

    PersistentDevice& device_;
    FunctionFs& ffs_;
    std::filesystem::path gadget_;
    std::string udc_, log_;
    BotTarget target_;
    std::mutex mutex_;  // one command or one plug event at a time
    bool security_open_ = false;
    bool reenumerate_ = false;  // a unit's view changed: re-enumerate when idle
    std::chrono::steady_clock::time_point last_command_;
    std::thread events_;
};

}  // namespace wqx::sim::gadget
