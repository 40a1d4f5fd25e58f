// Aspi facet of the simulated machine: the legacy family's adapter library. One host
// adapter per plugged device in plug order, the device on target 0, the request's LUN
// selecting the unit. Events are in-process manual-reset events.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "sim/machine/host_context.h"

namespace wqx::sim {

class SimAspi final : public host::Aspi {
public:
    explicit SimAspi(HostContext& context);
    ~SimAspi() override;

    host::Handle load_library(std::string_view name) override;
    void free_library(host::Handle module) override;
    bool has_entry(host::Handle module, std::string_view entry) override;
    std::uint32_t support_info(host::Handle module) override;
    std::uint32_t send_command(host::Handle module, host::AspiExecRequest& request) override;
    host::Handle create_event() override;
    void reset_event(host::Handle event) override;
    bool wait_event(host::Handle event, std::uint32_t timeout_ms) override;
    void close_event(host::Handle event) override;

private:
    struct Event;
    bool loaded(host::Handle module);
    std::shared_ptr<Event> event(host::Handle handle);
    void signal(host::Handle handle);
    std::uint8_t execute(host::AspiExecRequest& request);

    HostContext& ctx_;
    const host::Handle module_;
    std::mutex mutex_;
    std::uint32_t references_ = 0;  // loads not yet freed
    std::map<host::Handle, std::shared_ptr<Event>> events_;
};

}  // namespace wqx::sim
