// The USB ids of the CID block and the library's version code.
#include <array>

#include "access/cid_text.h"
#include "access/config_blocks.h"
#include "access/disk_frame.h"
#include "wqx/identity.h"

namespace {

// Two accessors with a copy each: callers compare the pointers they got.
constexpr char kVersionCode[] = "J0507";
constexpr char kVersionCode2[] = "J0507";

}  // namespace

extern "C" {

int GetVidPid(char letter, uint16_t* vid, uint16_t* pid) {
    wqx::access::DiskFrame frame(letter);
    if (!frame.opened()) return 0;
    std::array<std::uint8_t, wqx::access::kCidBufferSize> cid{};
    wqx::access::DoReadCID(frame.record(), cid);
    const wqx::access::UsbIds ids = wqx::access::FindUsbIds(cid);
    if (vid != nullptr) *vid = ids.vendor;
    if (pid != nullptr) *pid = ids.product;
    return 1;
}

const char* GetVersionCode(void) { return kVersionCode; }

const char* GetVersionCode2(void) { return kVersionCode2; }

}  // extern "C"
