// A diagnostics channel that drops everything, for host parts built on their own.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/host.h"

namespace wqx::host::linux_host {

class NullDiagnostics final : public Diagnostics {
public:
    void debug_output(std::string_view) override {}
    void trace_text(std::string_view, std::int64_t) override {}
    void trace_value(std::int64_t, std::string_view, int) override {}
};

}  // namespace wqx::host::linux_host
