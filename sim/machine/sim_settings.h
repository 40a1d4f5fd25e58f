// The simulated machine's settings: values a test sets, else the environment of the
// process the bench runs in (a person's shell sets them for the tools on a bench).
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "host/host.h"

namespace wqx::sim {

class SimSettings final : public host::Settings {
public:
    bool value(std::string_view name, std::string& out) override;

    // A value that stands in for the environment's; nullopt hides the environment's too.
    void set(const std::string& name, std::optional<std::string> value);
    // Back to the environment's value.
    void clear(const std::string& name);

private:
    std::mutex mutex_;
    std::map<std::string, std::optional<std::string>, std::less<>> overrides_;
};

}  // namespace wqx::sim
