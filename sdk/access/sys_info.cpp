// GetSysInfo and what one unit tells about its device.
#include <algorithm>
#include <array>
#include <cstring>

#include "access/access_state.h"
#include "access/cid_text.h"
#include "access/config_blocks.h"
#include "access/diagnostics.h"
#include "access/disk_frame.h"
#include "access/drive_lists.h"
#include "access/discovery.h"
#include "access/volume_lock.h"
#include "wqx/access.h"

namespace wqx::access {

namespace {

constexpr std::size_t kMaxSerialChars = 31;

// An argument selects the texts equal to it as the filters keep it; null selects any.
bool Selects(const char* argument, const std::string& filter, const std::string& text) {
    return argument == nullptr || filter == text;
}

// Cuts the text to what fits and ends it with a zero in every case: for an array of 8, a text of
// 10 characters gives 7 characters and the zero in out[7].
template <std::size_t N>
void CopyText(char (&out)[N], const std::string& text) {
    const std::size_t length = std::min(text.size(), N - 1);
    std::memcpy(out, text.data(), length);
    out[length] = 0;
}

}  // namespace

}  // namespace wqx::access

extern "C" {

// Writes bare drive letters with no terminating zero, so the caller must go by the returned count
// and provide room for WQX_DEVICE_TABLE_SIZE of them. The count is of letters written: a null
// array gives 0 even when units match.
int GetSysInfo(char* letters, const char* vendor, const char* product) {
    using namespace wqx::access;
    TraceText("GetSysInfo() In\rn");
    ReleaseSharedDiskHandle();
    // With the mode off, VolumeInquiry opens and closes a handle of its own instead of using a
    // shared one. The mode is not restored before returning.
    state().KeepHandleMode = 0;
    set_filters(vendor, product);
    const std::string vendor_filter = wqx::access::vendor_filter();
    const std::string product_filter = wqx::access::product_filter();
    int count = 0;
    ForEachReadableUnit([&](const DiskInfo& dinfo, const UnitIdentity& identity, std::span<const std::uint8_t>) {
        const bool selected =
            Selects(vendor, vendor_filter, identity.vendor) && Selects(product, product_filter, identity.product);
        if (selected && letters != nullptr && count < WQX_DEVICE_TABLE_SIZE) letters[count++] = dinfo.DriveLetter;
    });
    TraceText("::GetSysInfo() Out\rn");
    return count;
}

// Succeeds as soon as the unit opens, even if its CID block cannot be read. CidRead tells the two
// cases apart: while it is unset, the vendor, product, serial and USB ids still hold their initial
// values.
int GetDiskIdentity(char letter, WqxDiskIdentity* identity) {
    using namespace wqx::access;
    if (identity == nullptr) return 0;
    *identity = WqxDiskIdentity{};
    DiskFrame frame(letter);
    if (!frame.opened()) return 0;
    DiskInfo& dinfo = frame.record();
    // The model name and family code are library-wide values, not fields of the record, so they
    // are read after the frame has opened this unit.
    CopyText(identity->Model, model_name());
    identity->FamilyCode = ControllerFamilyCode();
    identity->IsNewController = dinfo.IsNewController;
    identity->IsVariantController = dinfo.IsVariantController;
    std::array<std::uint8_t, kCidBufferSize> cid{};
    if (DoReadCID(dinfo, cid) == 0) return 1;
    identity->CidRead = 1;
    // One shift, taken from this unit's record, moves all three text descriptors alike; FindUsbIds
    // gets the block without it.
    const std::size_t shift = DescriptorShift(dinfo);
    CopyText(identity->Vendor, DecodeDescriptorText(cid, shift + kVendorDescriptor, kMaxNameChars));
    CopyText(identity->Product, DecodeDescriptorText(cid, shift + kProductDescriptor, kMaxNameChars));
    CopyText(identity->Serial, DecodeDescriptorText(cid, shift + kSerialDescriptor, kMaxSerialChars));
    const UsbIds ids = FindUsbIds(cid);
    identity->VendorId = ids.vendor;
    identity->ProductId = ids.product;
    return 1;
}

}  // extern "C"
