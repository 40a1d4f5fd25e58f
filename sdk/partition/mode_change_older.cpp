// The mode change on the older controllers: the layout lives in the CID's CD-ROM and
// second-LUN bytes and in the WPRO's LUN byte, "Z" marker, public size and a size in
// 1,024-sector units; security lies before public in the flat space.
#include "partition/device_sectors.h"
#include "partition/layout_fields.h"
#include "partition/mode_change.h"
#include "wqx/codes.h"
#include "wqx/partition.h"

namespace wqx::partition {

namespace {

constexpr std::uint8_t kTwoLuns = 2;
constexpr std::uint8_t kSecondLunSplit = 2;

// The size in 1,024-sector units, kept as bytes 488, 489 (high half) and 482, 483.
void PutUnits(std::uint8_t* block, std::uint32_t units) {
    block[wpro_sizes::kOlderUnitsHigh] = static_cast<std::uint8_t>(units >> 24);
    block[wpro_sizes::kOlderUnitsHigh + 1] = static_cast<std::uint8_t>(units >> 16);
    block[wpro_sizes::kOlderUnitsLow] = static_cast<std::uint8_t>(units >> 8);
    block[wpro_sizes::kOlderUnitsLow + 1] = static_cast<std::uint8_t>(units);
}

void PutReservedUnits(std::uint8_t* cid, std::uint32_t units) {
    cid[cid::kReservedField] = static_cast<std::uint8_t>(units >> 8);
    cid[cid::kReservedField + 1] = static_cast<std::uint8_t>(units);
}

void EditFinal(BlockCopies& f, int mode, const ModeSizes& s, std::uint32_t reserved) {
    std::uint8_t* block = f.block();
    std::uint8_t* cid = f.cid.data();
    cid[cid::kOlderCdrom] = 0;
    cid[cid::kOlderSecondLun] = 0;
    Fill(block, wpro_sizes::kReserved, 503, 0);
    const bool cdrom = mode == 2 || mode == 4 || mode == 5;
    if (mode == 0 || mode == 2 || mode == 5) Fill(block, security::wpro::kPasswordFlag, 479, 0);
    if (cdrom) cid[cid::kOlderCdrom] = 1;
    switch (mode) {
    case 1:
    case 3:
    case 4:
        // The password's length, bytes and hint stay as they were.
        block[security::wpro::kPasswordFlag] = 1;
        block[wpro_sizes::kOlderZMarker] = wpro_sizes::kZ;
        PutUnits(block, s.security_size / kSizeUnit);
        PutBe32(block + wpro_sizes::kOlderPublic, s.public_size);
        if (mode != 1) {
            cid[cid::kOlderSecondLun] = kSecondLunSplit;
            block[wpro_sizes::kOlderLuns] = kTwoLuns;
        }
        break;
    case 2:
        block[wpro_sizes::kOlderLuns] = kTwoLuns;
        PutUnits(block, s.public_size / kSizeUnit);
        break;
    default:
        break;  // 0, 5
    }
    PutReservedUnits(cid, reserved / kSizeUnit);
}

void EditWorking(BlockCopies& w, std::uint32_t reserved) {
    Fill(w.block(), security::wpro::kPasswordFlag, 503, 0);
    w.cid[cid::kOlderCdrom] = 0;
    w.cid[cid::kOlderSecondLun] = 0;
    PutReservedUnits(w.cid.data(), reserved / kSizeUnit);
}

bool WriteBoth(DiskInfo& dinfo, BlockCopies& copies) {
    return copies.WriteCid(dinfo) != 0 && copies.WriteWpro(dinfo) != 0;
}

unsigned WriteFinal(DiskInfo& dinfo, BlockCopies& f, int mode) {
    // Mode 0's working configuration is already its final one.
    if (mode == WQX_MODE_PUBLIC_ONLY) return WQX_RESULT_SUCCESS;
    if (!WriteBoth(dinfo, f)) return WQX_RESULT_FAIL;
    ReloadDeviceConfig(dinfo);
    return WQX_RESULT_SUCCESS;
}

}  // namespace

const ModeProcedure kOlderModeChange{Generation::Older, EditFinal, EditWorking, WriteBoth, WriteFinal, false};

}  // namespace wqx::partition
