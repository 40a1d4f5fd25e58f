// The mode change on the newer controllers: the layout lives in the CID's LUN
// configuration and in the WPRO size fields (reserved, A, B); public lies before
// security in the flat space.
#include <algorithm>

#include "access/diagnostics.h"
#include "access/family_table.h"
#include "partition/default_password.h"
#include "partition/device_sectors.h"
#include "partition/layout_fields.h"
#include "partition/mode_change.h"
#include "wqx/codes.h"
#include "wqx/partition.h"

namespace wqx::partition {

namespace {

// LUN configuration bytes 0 to 4 per mode; bytes 5 and 6 stay "0".
constexpr std::uint8_t kLunConfigs[WQX_MODE_COUNT][5] = {
    {0x00, 0x35, 0x50, 0x30, 0x30}, {0x00, 0x3D, 0x30, 0x30, 0x30}, {0x01, 0x3D, 0x14, 0x30, 0x30},
    {0x01, 0x3D, 0x30, 0x30, 0x30}, {0x01, 0x3D, 0x34, 0x30, 0x30}, {0x00, 0x34, 0x34, 0x00, 0x00},
};

// The CID field holds just the low 16 bits, high byte first: 0x12400 sectors is stored as 0x24,
// 0x00. The full 32-bit size goes into the WPRO block, where EditFinal writes it.
void PutReservedLow16(std::uint8_t* cid, std::uint32_t reserved) {
    cid[cid::kReservedField] = static_cast<std::uint8_t>(reserved >> 8);
    cid[cid::kReservedField + 1] = static_cast<std::uint8_t>(reserved);
}

// Replaces the password in the block with the default one. The local copy is wiped once its bytes
// are in the block, so the password does not linger on the stack.
void PutDefaultPassword(std::uint8_t* block) {
    DefaultPassword password = LoadDefaultPassword();
    block[security::wpro::kPasswordFlag] = 1;
    block[security::wpro::kPasswordLength] = kDefaultPasswordLength;
    std::copy(password.begin(), password.end(), block + security::wpro::kPassword);
    security::WipeBytes(std::span(reinterpret_cast<std::uint8_t*>(password.data()), password.size()));
}

// The records of the new layout.
void EditFinal(BlockCopies& f, int mode, const ModeSizes& s, std::uint32_t reserved) {
    std::uint8_t* block = f.block();
    std::uint8_t* cid = f.cid.data();
    // This clearing has to come first, because its range begins with the reserved size written on
    // the next line.
    Fill(block, wpro_sizes::kReserved, wpro_sizes::kOlderZMarker, 0);
    PutBe32(block + wpro_sizes::kReserved, reserved);
    Fill(cid, cid::kLunConfig, cid::kLunConfig + cid::kLunConfigSize - 1, cid::kUnusedLunByte);
    // The mode indexes the table unchecked. ChangeModeNewer calls this only after PlanModeSizes
    // has accepted the mode, which limits it to 0 to 5.
    std::copy(std::begin(kLunConfigs[mode]), std::end(kLunConfigs[mode]), cid + cid::kLunConfig);
    const bool security = mode == 1 || mode == 3 || mode == 4;
    // Entering a security mode resets the password here, whereas the older controllers keep the
    // stored one. The cases below that clear the password area are all modes without security, so
    // they cannot undo this.
    if (security) PutDefaultPassword(block);
    switch (mode) {
    case 0:
        Fill(block, security::wpro::kPasswordFlag, 79, 0);
        Fill(block, wpro_sizes::kSizeA, 495, 0);
        break;
    case 1:
        // Field A has no fixed meaning: it is the security size in mode 1, but the public size in
        // modes 2, 3 and 4, where security, if present, goes to B.
        PutBe32(block + wpro_sizes::kSizeA, s.security_size);
        break;
    case 2:
    case 5:
        Fill(block, security::wpro::kPasswordFlag, 479, 0);
        // Mode 5 is planned with a public size of 0, so A ends up 0 there.
        PutBe32(block + wpro_sizes::kSizeA, s.public_size);
        break;
    default:  // 3, 4
        PutBe32(block + wpro_sizes::kSizeA, s.public_size);
        PutBe32(block + wpro_sizes::kSizeB, s.security_size);
        break;
    }
    // A layout with a security part or a second unit.
    if (mode != 0 && mode != 5) block[security::wpro::kLayoutMarker] = 1;
    PutReservedLow16(cid, reserved);
    if (reserved != 0) cid[cid::kLunFlags] |= cid::kReservedAreaFlag;
}

// The flat layout: one public LUN over the whole user area, no sizes, no password.
void EditWorking(BlockCopies& w, std::uint32_t reserved) {
    std::uint8_t* cid = w.cid.data();
    Fill(w.block(), security::wpro::kPasswordFlag, 503, 0);
    cid[cid::kOlderSecondLun] = 0;
    cid[cid::kOlderCdrom] = 0;
    SetLunConfig(cid, kFlatLun0, kFlatLun1, kFlatLun2);
    PutReservedLow16(cid, reserved);
}

bool WriteWorking(DiskInfo& dinfo, BlockCopies& w) {
    const bool two_sectors = access::CurrentFamily().lun_config_in_wpro;
    if (two_sectors) std::copy_n(w.block(), security::wpro::kBlockSize, w.cid.begin() + cid::kWproSector);
    if (w.WriteCid(dinfo) == 0) return false;
    // Family 16-18 gets an empty block: nothing but the LUN configuration.
    if (two_sectors) w.wpro.clear();
    return w.WriteWpro(dinfo) != 0;
}

unsigned WriteFinal(DiskInfo& dinfo, BlockCopies& f, int /*mode*/) {
    if (access::CurrentFamily().lun_config_in_wpro)
        std::copy_n(f.block(), security::wpro::kBlockSize, f.cid.begin() + cid::kWproSector);
    const int cid_written = f.WriteCid(dinfo);
    access::DebugF("SetDiskCurrentMode: DoWriteCID success = %d", cid_written);
    if (cid_written == 0) return WQX_RESULT_FAIL;
    const int wpro_written = f.WriteWpro(dinfo);
    access::DebugF("SetDiskCurrentMode: DoWriteWPRO success = %d", wpro_written);
    if (wpro_written == 0) return WQX_RESULT_FAIL;
    ReloadDeviceConfig(dinfo);
    return WQX_RESULT_SUCCESS;
}

}  // namespace

const ModeProcedure kNewerModeChange{Generation::Newer, EditFinal, EditWorking, WriteWorking, WriteFinal, true};

}  // namespace wqx::partition
