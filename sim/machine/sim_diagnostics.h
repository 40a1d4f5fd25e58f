// The simulated machine's debugger output channel: captured in a buffer, and mirrored to
// stderr when WQX_DEBUG_OUTPUT is set in the environment. The trace hooks discard.
#pragma once

#include <mutex>
#include <string>

#include "host/host.h"

namespace wqx::sim {

class SimDiagnostics final : public host::Diagnostics {
public:
    SimDiagnostics();

    void debug_output(std::string_view text) override;
    void trace_text(std::string_view text, std::int64_t value) override;
    void trace_value(std::int64_t value, std::string_view label, int flag) override;

    // Everything written to the debugger output since the last clear.
    std::string output() const;
    void clear_output();

private:
    const bool mirror_;
    mutable std::mutex mutex_;
    std::string output_;
};

}  // namespace wqx::sim
