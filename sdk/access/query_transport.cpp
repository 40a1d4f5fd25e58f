#include "access/query_transport.h"

#include "access/aspi_request.h"

namespace wqx::access {

namespace {

// The legacy family has no pipes of its own to the device; its queries travel as
// ordinary ASPI requests to the record's unit.
bool Query(const QueryPort& port, const CommandBlock& cb, void* buffer, std::uint32_t length, bool data_in,
           std::uint32_t lun) {
    if (port.transport == nullptr) return false;
    const Route route{port.hDisk, port.hAspiLibrary, AspiAddress{port.adapter, port.target, port.lun}};
    const TransferTerms terms{
        .data_in = data_in, .timeout_seconds = kQueryTimeout, .lun = static_cast<std::uint8_t>(lun)};
    return port.transport->Send(route, cb, buffer, length, terms);
}

}  // namespace

QueryPort PortOf(const DiskInfo& dinfo) {
    const AspiAddress unit = RecordAspiAddress(dinfo);
    return QueryPort{&ActiveTransport(), dinfo.hDisk, dinfo.hAspiLibrary, unit.adapter, unit.target, unit.lun};
}

bool QueryRead(const QueryPort& port, const CommandBlock& cb, std::span<std::uint8_t> data) {
    return Query(port, cb, data.data(), static_cast<std::uint32_t>(data.size()), true, 0);
}

bool QueryWrite(const QueryPort& port, const CommandBlock& cb, std::span<const std::uint8_t> data, std::uint32_t lun) {
    // Data-out: the buffer is only read.
    return Query(port, cb, const_cast<std::uint8_t*>(data.data()), static_cast<std::uint32_t>(data.size()), false, lun);
}

}  // namespace wqx::access
