// The mode and sizes the device's records describe, as the public entry points give them.
#include "access/disk_frame.h"
#include "partition/layout_fields.h"
#include "partition/layout_records.h"
#include "wqx/partition.h"

namespace wqx::partition {

namespace {

// Indexed directly by mode number, so the order must follow the WQX_MODE_* values: mode 3 gives
// the "Mode-C" text. The runs of spaces are part of the returned text.
constexpr const char* kModeTexts[WQX_MODE_COUNT] = {
    "Initialize : Public Only                        (1-Lun  )",
    "Mode-A : Public/Security                   (1-Lun  )",
    "Mode-B : CD-ROM + Public only        (2-Luns)",
    "Mode-C : Public + Public/Security      (2-Luns)",
    "Mode-D : CD-ROM + Public/Security  (2-Luns)",
    "Mode-E : CD-ROM Only                    (1-Lun  )",
};

template <class T>
void Put(T* out, T value) {
    if (out != nullptr) *out = value;
}

// The older controllers' own reading: a public size only behind the "Z" marker, the
// security part the rest of the user area.
int SecurityCapacity(char letter, std::uint32_t& security, std::uint32_t& pub, std::uint32_t& reserved) {
    access::DiskFrame frame(letter);
    if (!frame.opened()) return 0;
    DiskInfo& dinfo = frame.record();
    security::WproBuffer wpro;
    if (security::DoReadWPRO(dinfo, wpro.all()) == 0) return 0;
    const std::uint8_t* block = wpro.block().data();
    // Without the marker the stored size is ignored; the 0 set here selects the branch below that
    // has no security part.
    pub = block[wpro_sizes::kOlderZMarker] == wpro_sizes::kZ ? Be32(block + wpro_sizes::kOlderPublic) : 0;

    std::array<std::uint8_t, access::kCidBufferSize> cid{};
    if (access::DoReadCID(dinfo, cid) == 0) return 0;
    // The field is a 16-bit count of units, not sectors: with units of 1,024 sectors, a field of 2
    // gives 2,048.
    reserved = Be16(cid.data() + cid::kReservedField) * kSizeUnit;

    std::array<std::uint8_t, access::kBlockSize> flash{};
    if (access::DoReadFlashInfo(dinfo, flash) == 0) return 0;
    const std::uint32_t total = Be32(flash.data() + 20);
    if (pub != 0) {
        // With total 100,000, reserved 2,048 and public 40,000, security is 57,952 sectors. With
        // no public size stored, the branch below gives the public part all 97,952.
        security = total - reserved - pub;
    } else {
        pub = total - reserved;
        security = 0;
    }
    return 1;
}

}  // namespace

}  // namespace wqx::partition

extern "C" {

const char* GetPartitionModeText(int mode) {
    // Both bounds are checked before indexing, so a negative mode also gives null.
    return mode >= 0 && mode < WQX_MODE_COUNT ? wqx::partition::kModeTexts[mode] : nullptr;
}

int GetDiskCurrentMode(uint32_t* total, uint32_t* public_size, uint32_t* security_size, uint32_t* independent_size,
                       uint32_t* reserved_size, uint8_t* write_protect, char letter) {
    using wqx::partition::Put;
    // One reading supplies the mode and every size, so the outputs describe the same state of the
    // device.
    const wqx::partition::ModeReading m = wqx::partition::CurrentMode(letter);
    Put(total, m.total);
    Put(public_size, m.public_size);
    Put(security_size, m.security_size);
    Put(independent_size, m.independent_size);
    Put(reserved_size, m.reserved_size);
    Put(write_protect, m.write_protect);
    return m.mode;
}

int GetPartitionSizes(uint32_t* public_size, uint32_t* independent_size, uint32_t* reserved_size, char letter) {
    // The mode is dropped here, so a failed reading reaches the caller only as zero sizes.
    GetDiskCurrentMode(nullptr, public_size, nullptr, independent_size, reserved_size, nullptr, letter);
    return 1;
}

int GetSecurityCapacity(uint32_t* security_size, uint32_t* public_size, uint32_t* reserved_size, char letter) {
    std::uint32_t security = 0, pub = 0, reserved = 0;
    const int result = wqx::partition::SecurityCapacity(letter, security, pub, reserved);
    // A later read can fail after the public or reserved size was already filled in; clearing all
    // three keeps partial results from the caller.
    if (result == 0) security = pub = reserved = 0;
    wqx::partition::Put(security_size, security);
    wqx::partition::Put(public_size, pub);
    wqx::partition::Put(reserved_size, reserved);
    return result;
}

}  // extern "C"
