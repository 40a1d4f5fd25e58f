#include "access/aspi_request.h"

#include <algorithm>

#include "access/access_state.h"
#include "access/device_refusal.h"
#include "host/sense_data.h"

namespace wqx::access {

std::optional<AspiAddress> SelectedAspiAddress(std::uint32_t lun) {
    // Read once, so the range check and the table lookup use the same index even if another thread
    // changes the selection.
    const int index = state().CurrentDeviceIndex;
    if (index < 0 || index >= WQX_DEVICE_TABLE_SIZE) return std::nullopt;
    const DiskInfo entry = device_entry(static_cast<std::size_t>(index));
    return AspiAddress{entry.AdapterId, entry.TargetId, static_cast<std::uint8_t>(lun)};
}

AspiAddress RecordAspiAddress(const DiskInfo& dinfo) {
    return AspiAddress{dinfo.AdapterId, dinfo.TargetId, static_cast<std::uint8_t>(dinfo.Lun)};
}

bool SendAspiRequest(host::Handle module, const AspiAddress& address, bool data_in, std::uint8_t cdb_length,
                     const CommandBlock& cb, void* buffer, std::uint32_t length) {
    host::Aspi& aspi = host::current().aspi();
    const host::Handle event = aspi.create_event();
    if (event == 0) return false;

    host::AspiExecRequest request;
    request.SRB_Cmd = host::kAspiExecCommand;
    request.SRB_HaId = address.adapter;
    request.SRB_Flags = data_in ? host::kAspiFlagDataIn : host::kAspiFlagDataOut;
    request.SRB_Target = address.target;
    request.SRB_Lun = address.lun;
    request.SRB_BufLen = length;
    request.SRB_BufPointer = buffer;
    request.SRB_SenseLen = kAspiSenseLength;
    request.SRB_CDBLen = cdb_length;
    request.SRB_PostProc = event;
    std::copy(std::begin(cb.bytes), std::end(cb.bytes), std::begin(request.CDBByte));

    if (!is_valid(module) || !aspi.has_entry(module, kAspiSendEntry)) {
        aspi.close_event(event);
        return false;
    }
    aspi.reset_event(event);
    aspi.send_command(module, request);
    if (request.SRB_Status == host::kAspiStatusPending) aspi.wait_event(event, kAspiWaitMs);
    aspi.close_event(event);
    const bool ok = request.SRB_Status == host::kAspiStatusCompleted;
    if (!ok) {
        const auto sense_length = std::min<std::size_t>(request.SRB_SenseLen, sizeof request.SenseArea);
        const host::SenseFields f = host::decode_sense_fields(request.SenseArea, static_cast<std::uint8_t>(sense_length));
        NoteRefusal(Refusal{request.SRB_TargStat, f.key, f.asc, f.ascq});
    }
    return ok;
}

}  // namespace wqx::access
