// A stand-in for the legacy family's adapter library: two host adapters, and every
// command completed at once with its first data byte set to the command's opcode.
#include <cstdint>

#include "host/host.h"

extern "C" {

__declspec(dllexport) std::uint32_t GetASPI32SupportInfo() { return 0x0102; }

__declspec(dllexport) std::uint32_t SendASPI32Command(void* srb) {
    auto& r = *static_cast<wqx::host::AspiExecRequest*>(srb);
    if (r.SRB_BufPointer != nullptr && r.SRB_BufLen != 0) static_cast<std::uint8_t*>(r.SRB_BufPointer)[0] = r.CDBByte[0];
    r.SRB_Status = wqx::host::kAspiStatusCompleted;
    return wqx::host::kAspiStatusCompleted;
}

}  // extern "C"
