#include "access/family_table.h"

#include <array>
#include <climits>

#include "access/access_state.h"
#include "access/block_commands.h"
#include "access/config_blocks.h"

namespace wqx::access {

namespace {

constexpr std::size_t kSector = kBlockSize;

// The older controllers, identified (a lower-case signature, the 4172) or not: the
// unidentified row differs only in having no reserved area to read.
constexpr ControllerFamily Older(const char* name, int first, int last, bool identified, CidRead cid_read) {
    return {name,
            first,
            last,
            identified,
            /*newer=*/false,
            cid_read,
            CidReadOneSectorCommand,
            CidWriteOlderCommand,
            /*cid_write_own=*/false,
            WproSite::OwnSector,
            WproReadOlderCommand,
            kSector,
            kSector,
            /*lun_config_in_wpro=*/false,
            ParReadOlderCommand,
            SfrReadOlderCommand,
            FlashInfoReadOlderCommand,
            /*flash_info_completed=*/false,
            RamDirectCommand,
            LoginForm::Block,
            /*judges_login=*/true,
            /*close_command=*/nullptr,
            LoginStateQuery::ParByte};
}

constexpr ControllerFamily kFamily9to15{"9-15",
                                        9,
                                        15,
                                        /*identified=*/true,
                                        /*newer=*/true,
                                        CidRead::Direct,
                                        CidReadFourSectorsCommand,
                                        CidWrite9to15Command,
                                        /*cid_write_own=*/false,
                                        WproSite::CidSector,
                                        /*wpro_read_command=*/nullptr,
                                        kCidBufferSize,
                                        kSector,
                                        /*lun_config_in_wpro=*/false,
                                        ParReadOlderCommand,
                                        SfrReadOlderCommand,
                                        FlashInfoRead9to15Command,
                                        /*flash_info_completed=*/false,
                                        RamRead9to15Command,
                                        LoginForm::Record,
                                        /*judges_login=*/false,
                                        CloseSecurity9to15Command,
                                        LoginStateQuery::StateCommand};

constexpr ControllerFamily kFamily16to18{"16-18",
                                         16,
                                         18,
                                         /*identified=*/true,
                                         /*newer=*/true,
                                         CidRead::Query,
                                         /*cid_read_command=*/nullptr,
                                         CidWrite16to18Command,
                                         /*cid_write_own=*/true,
                                         WproSite::SecondOfTwo,
                                         WproRead16to18Command,
                                         2 * kSector,
                                         2 * kSector,
                                         /*lun_config_in_wpro=*/true,
                                         ParRead16to18Command,
                                         SfrRead16to18Command,
                                         FlashInfoRead16to18Command,
                                         /*flash_info_completed=*/true,
                                         RamRead16to18Command,
                                         LoginForm::RecordThenBlock,
                                         /*judges_login=*/false,
                                         CloseSecurity16to18Command,
                                         LoginStateQuery::RamPage};

// Codes below 3 name no identified controller; 3 is a lower-case signature, 4-5 the
// 4172 variants, 6-8 and above 18 are taken for older controllers. The last row holds
// every code the others leave.
constexpr std::array kFamilies{
    Older("unidentified", INT_MIN, 2, false, CidRead::Direct),
    Older("4-5", 4, 5, true, CidRead::RamSelected),
    kFamily9to15,
    kFamily16to18,
    Older("older", 3, INT_MAX, true, CidRead::Direct),
};

}  // namespace

std::span<const ControllerFamily> ControllerFamilies() { return kFamilies; }

const ControllerFamily& FamilyOfCode(int code) {
    for (const ControllerFamily& row : kFamilies)
        if (code >= row.first_code && code <= row.last_code) return row;
    return kFamilies.back();
}

bool IsNewerRecord(const DiskInfo& dinfo) { return dinfo.IsNewController != 0; }

}  // namespace wqx::access
