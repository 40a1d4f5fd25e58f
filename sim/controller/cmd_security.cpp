// The security disk: login, close, state query, and the reload that re-derives the
// running units.
#include <algorithm>

#include "sim/controller/config_view.h"
#include "sim/controller/exec.h"

namespace wqx::sim::detail {
namespace {

// A password as a login carries it: the older models take a WPRO-form block (the
// record at 64), the newer ones a login record at offset 0 (flag, length, 14 bytes).
struct Attempt {
    std::uint8_t flag;
    std::uint8_t length;
    std::span<const std::uint8_t> bytes;
};

Attempt attempt_of(const Profile& p, std::span<const std::uint8_t> data) {
    const std::size_t at = p.commands == kOlderSet ? wpro::kPasswordFlag : 0;
    return {data[at], data[at + 1], data.subspan(at + 2, wpro::kPasswordField)};
}

// No stored password opens the security disk to anybody; otherwise the lengths must
// be equal and the bytes the field holds (at most 14) too.
bool opens(const ConfigView& v, const Attempt& a) {
    if (v.wpro(wpro::kPasswordFlag) == 0) return true;
    if (a.flag == 0 || a.length != v.wpro(wpro::kPasswordLength)) return false;
    const std::size_t n = std::min<std::size_t>(a.length, wpro::kPasswordField);
    for (std::size_t i = 0; i < n; ++i)
        if (a.bytes[i] != v.wpro(wpro::kPassword + i)) return false;
    return true;
}

}  // namespace

Sense login(Exec& x, const Cdb&, std::span<std::uint8_t> data) {
    const bool open = opens(ConfigView(x.profile, x.nv), attempt_of(x.profile, data));
    x.set_security(open);
    x.log_event(open ? Event::LoginOpen : Event::LoginClosed);
    return sense::kNone;
}

Sense close_security(Exec& x, const Cdb&, std::span<std::uint8_t>) {
    x.set_security(false);
    x.log_event(Event::Close);
    return sense::kNone;
}

Sense login_state(Exec& x, const Cdb&, std::span<std::uint8_t> data) {
    std::fill(data.begin(), data.end(), 0);
    data[0] = x.ram.security_open ? 1 : 0;
    return sense::kNone;
}

Sense reload(Exec& x, const Cdb&, std::span<std::uint8_t>) {
    x.ram.units = derive_units(x.id, x.nv);
    x.ram_changed = true;
    x.set_security(false);
    x.log_event(Event::Reload);
    return sense::kNone;
}

}  // namespace wqx::sim::detail
