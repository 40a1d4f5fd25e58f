// The native host's settings: the process environment.
#include <cstdlib>

#include "host/linux/native_host.h"

namespace wqx::host {

namespace {

class EnvironmentSettings final : public Settings {
public:
    bool value(std::string_view name, std::string& out) override {
        // The copy gives getenv the terminated string that a string_view does not promise. A
        // variable set to nothing counts as found; an unset one leaves out untouched.
        const char* text = std::getenv(std::string(name).c_str());
        if (text == nullptr) return false;
        out = text;
        return true;
    }
};

}  // namespace

Settings& NativeHost::settings() {
    static EnvironmentSettings environment;
    return environment;
}

}  // namespace wqx::host
