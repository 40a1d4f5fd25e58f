// CreateSecurityPartition: one unit split into public and security with a new
// password, both views formatted, the device restarted.
//
// Older controllers keep the split in the WPRO block (security size in 1,024-sector
// units at 482-483, "Z" at 499, public size at 500-503); newer ones in the LUN
// configuration and the security size at WPRO 484-487. Either way the controller is
// told to reload the new layout before the views are formatted, so the volumes land on
// the regions the device shows after its restart.
#include <string_view>

#include "access/disk_frame.h"
#include "access/family_table.h"
#include "common/byte_order.h"
#include "host/host.h"
#include "partition/device_sectors.h"
#include "partition/layout_fields.h"
#include "partition/layout_records.h"
#include "partition/mode_change.h"
#include "partition/volume_utilities.h"
#include "security/password_field.h"
#include "wqx/access.h"
#include "wqx/codes.h"
#include "wqx/partition.h"

namespace wqx::partition {

namespace {

constexpr int kCreated = WQX_SETUP_DONE;
constexpr int kFailed = 0;

using common::StoreBe16;

void EditOlder(BlockCopies& c, std::uint32_t size, std::string_view password, std::uint32_t total,
               std::uint32_t reserved) {
    std::uint8_t* block = c.block();
    if (size == 0) {
        Fill(block, 0, security::wpro::kBlockSize - 1, 0);
        return;
    }
    security::StorePassword(c.wpro.block(), password);
    block[wpro_sizes::kOlderLuns] = 0;
    StoreBe16(block + wpro_sizes::kOlderUnitsLow, size / kSizeUnit);
    StoreBe16(block + wpro_sizes::kSizeA, 0);
    block[wpro_sizes::kOlderZMarker] = wpro_sizes::kZ;
    PutBe32(block + wpro_sizes::kOlderPublic, total - size - reserved);
}

void EditNewer(BlockCopies& c, std::uint32_t size, std::string_view password) {
    std::uint8_t* block = c.block();
    // Both size fields: A (security, or public beside a second LUN) and B.
    Fill(block, wpro_sizes::kSizeA, wpro_sizes::kSizeB + 3, 0);
    block[security::wpro::kLayoutMarker] = size != 0 ? 1 : 0;
    if (size == 0) {
        Fill(block, security::wpro::kPasswordFlag, security::wpro::kHint - 1, 0);
        SetLunConfig(c.cid.data(), kFlatLun0, kFlatLun1, kFlatLun2);
        return;
    }
    SetLunConfig(c.cid.data(), kSecurityLun0, kSecurityLun1, kSecurityLun2);
    security::StorePassword(c.wpro.block(), password);
    PutBe32(block + wpro_sizes::kSizeA, size);
}

int WriteLayout(DiskInfo& dinfo, LayoutRecords& records, const ModeReading& m, std::uint32_t size,
                std::string_view password) {
    BlockCopies c(records);
    const bool newer = access::IsNewerRecord(dinfo);
    if (newer) {
        EditNewer(c, size, password);
        if (c.WriteCid(dinfo) == 0) return kFailed;
    } else {
        EditOlder(c, size, password, m.total, m.reserved_size);
    }
    if (c.WriteWpro(dinfo) == 0) return kFailed;
    ReloadDeviceConfig(dinfo);
    return kCreated;
}

// A security partition of whole 1,024-sector units (the older controllers store no
// other) with a password, beside a public partition; 0 removes it.
bool Acceptable(std::uint32_t size, std::string_view password) {
    if (password.size() > security::kMaxPasswordLength) return false;
    return size == 0 || (!password.empty() && size >= kSizeUnit);
}

bool FitsBesidePublic(std::uint32_t size, const ModeReading& m) {
    return size == 0 || std::uint64_t{size} + m.reserved_size < m.total;
}

int CreateSecurity(std::uint32_t size, std::string_view password, char letter) {
    // Refusals write nothing: no layout, no format, no restart.
    if (!Acceptable(size, password)) return kFailed;
    int result = kFailed;
    {
        access::DiskFrame frame(letter);
        if (!frame.opened() || host::current().system().drive_type(letter) == host::DriveType::CdRom) return kFailed;
        LayoutRecords records;
        const auto m = ReadLayout(frame.record(), records);
        if (!m || !FitsBesidePublic(size, *m)) return kFailed;
        result = WriteLayout(frame.record(), records, *m, size, password);
    }
    FormatPublicAndSecurity(letter);
    RestartDevice(letter);
    return result;
}

}  // namespace

}  // namespace wqx::partition

extern "C" int CreateSecurityPartition(uint32_t size, const char* password, char letter) {
    if (password == nullptr) return 0;
    return wqx::partition::CreateSecurity(size, password, letter);
}
