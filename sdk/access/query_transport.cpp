/*
 * Carries the configuration-block queries over one of two transports. PortOf fixes the ASPI mode
 * and the unit's address in a QueryPort, and QueryRead and QueryWrite then both go through Query,
 * which looks at the port and not at the shared state. A port built before a change of mode
 * therefore keeps its old route.
 */
#include "access/query_transport.h"

#include "access/access_state.h"
#include "access/aspi_request.h"
#include "access/pass_through.h"

namespace wqx::access {

namespace {

// The legacy family has no pipes of its own to the device; its queries travel as
// ordinary ASPI requests.
bool Query(const QueryPort& port, const CommandBlock& cb, void* buffer, std::uint32_t length, bool data_in,
           std::uint32_t lun) {
    // On this route the lun argument has no effect: the request goes to the port's own LUN, so a
    // LUN given to QueryWrite counts on the pass-through route alone.
    if (port.aspi) {
        return SendAspiRequest(port.hAspiLibrary, AspiAddress{port.adapter, port.target, port.lun}, data_in,
                               kAspiCdbLength, cb, buffer, length);
    }
    PassThroughForm form;
    form.direction = data_in ? host::DataDirection::In : host::DataDirection::Out;
    form.timeout_seconds = kQueryTimeout;
    form.lun = static_cast<std::uint8_t>(lun);
    return SendPassThrough(port.hDisk, cb, form, buffer, length);
}

}  // namespace

QueryPort PortOf(const DiskInfo& dinfo) {
    const AspiAddress unit = RecordAspiAddress(dinfo);
    return QueryPort{state().AspiMode != 0, dinfo.hDisk, dinfo.hAspiLibrary, unit.adapter, unit.target, unit.lun};
}

bool QueryRead(const QueryPort& port, const CommandBlock& cb, std::span<std::uint8_t> data) {
    return Query(port, cb, data.data(), static_cast<std::uint32_t>(data.size()), true, 0);
}

bool QueryWrite(const QueryPort& port, const CommandBlock& cb, std::span<const std::uint8_t> data, std::uint32_t lun) {
    // Data-out: the buffer is only read.
    return Query(port, cb, const_cast<std::uint8_t*>(data.data()), static_cast<std::uint32_t>(data.size()), false, lun);
}

}  // namespace wqx::access
