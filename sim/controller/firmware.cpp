/*
 * Joins the identity, stored blocks, RAM state and medium into a new Exec for each command and
 * hands it to detail::run. The Exec's change flags are merged into the Firmware's own, which stay
 * set until clear_changes.
 */
#include "sim/controller/firmware.h"

#include "sim/controller/exec.h"

namespace wqx::sim {

Firmware::Firmware(const DeviceIdentity& id, NvState& nv, RamState& ram, Medium& medium)
    : id_(id), nv_(nv), ram_(ram), medium_(medium) {
    // A controller whose RAM state was never set up starts as if just plugged.
    if (ram_.units.empty()) power_on();
}

void Firmware::power_on() {
    // The reset must come first, so that the units and the PowerOn record land in the fresh state
    // and event numbers restart at 0.
    ram_ = RamState{};
    ram_.units = derive_units(id_, nv_);
    detail::Exec x{id_, profile_for(id_.model), nv_, ram_, medium_};
    x.log_event(detail::Event::PowerOn);
    ram_changed_ = true;
}

Outcome Firmware::execute(const Command& command) {
    detail::Exec x{id_, profile_for(id_.model), nv_, ram_, medium_, command.lun};
    const Outcome outcome = detail::run(x, command);
    nv_changed_ = nv_changed_ || x.nv_changed;
    ram_changed_ = ram_changed_ || x.ram_changed;
    return outcome;
}

}  // namespace wqx::sim
