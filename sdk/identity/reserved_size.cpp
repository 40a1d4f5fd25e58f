// The reserved area's size, read where each controller generation keeps it.
#include <array>

#include "access/access_state.h"
#include "access/config_blocks.h"
#include "identity/open_record.h"
#include "partition/layout_fields.h"
#include "security/wpro_block.h"
#include "wqx/identity.h"

namespace wqx {

namespace {

// Family codes below this one name no identified controller.
constexpr int kFirstIdentifiedFamily = 3;

// Older controllers count the reserved area in 1,024-sector units in CID 398-399; the
// newer ones keep the sector count in their WPRO block (480-483), where the reserved-area
// storage takes it from, and only its low 16 bits in the CID.
bool ReadReservedSectors(DiskInfo& dinfo, std::uint64_t& sectors) {
    if (dinfo.IsNewController != 0) {
        WproBuffer wpro;
        if (ReadWproWorkingCopy(dinfo, wpro.all()) == 0) return false;
        sectors = partition::Be32(wpro.block().data() + partition::wpro_sizes::kReserved);
        return true;
    }
    std::array<std::uint8_t, kCidBufferSize> cid{};
    if (DoReadCID(dinfo, cid) == 0) return false;
    sectors = std::uint64_t{partition::Be16(cid.data() + partition::cid::kReservedField)} * partition::kSizeUnit;
    return true;
}

}  // namespace

}  // namespace wqx

extern "C" {

int GetReservedBytes(DiskInfo* record, uint32_t* bytes) {
    using namespace wqx;
    if (!IsOpenRecord(record)) return 0;
    if (ControllerFamilyCode() < kFirstIdentifiedFamily) {
        if (bytes != nullptr) *bytes = 0;
        return 0;
    }
    std::uint64_t sectors = 0;
    if (!ReadReservedSectors(*record, sectors)) return 0;
    if (bytes != nullptr) *bytes = static_cast<std::uint32_t>(sectors * kBlockSize);
    return 1;
}

}  // extern "C"
