#include "access/family_table.h"

#include <array>
#include <climits>

#include "access/block_commands.h"
#include "access/config_blocks.h"

namespace wqx::access {

namespace {

constexpr std::size_t kSector = kBlockSize;

// The older controllers: a lower-case signature, the 4172 and whatever the model check
// does not name otherwise.
constexpr ControllerFamily Older(const char* name, int first, int last) {
    return {.name = name,
            .first_code = first,
            .last_code = last,
            .identified = true,
            .newer = false,
            .cid_read = CidRead::Direct,
            .cid_read_command = CidReadOneSectorCommand,
            .cid_write_command = CidWriteOlderCommand,
            .cid_write_own = false,
            .wpro_site = WproSite::OwnSector,
            .wpro_read_command = WproReadOlderCommand,
            .wpro_read_length = kSector,
            .wpro_write_length = kSector,
            .lun_config_in_wpro = false,
            .par_read_command = ParReadOlderCommand,
            .sfr_read_command = SfrReadOlderCommand,
            .flash_info_command = FlashInfoReadOlderCommand,
            .flash_info_completed = false,
            .ram_read_command = RamDirectCommand,
            .login_form = LoginForm::Block,
            .judges_login = true,
            .close_command = nullptr,
            .login_state = LoginStateQuery::ParByte};
}

// Codes below 3 name no identified controller: an older one without a reserved area.
constexpr ControllerFamily Unidentified() {
    ControllerFamily row = Older("unidentified", INT_MIN, 2);
    row.identified = false;
    return row;
}

// The 4172 variants select their CID with a RAM byte.
constexpr ControllerFamily Variant() {
    ControllerFamily row = Older("4-5", 4, 5);
    row.cid_read = CidRead::RamSelected;
    return row;
}

constexpr ControllerFamily kFamily9to15{.name = "9-15",
                                        .first_code = 9,
                                        .last_code = 15,
                                        .identified = true,
                                        .newer = true,
                                        .cid_read = CidRead::Direct,
                                        .cid_read_command = CidReadFourSectorsCommand,
                                        .cid_write_command = CidWrite9to15Command,
                                        .cid_write_own = false,
                                        .wpro_site = WproSite::CidSector,
                                        .wpro_read_command = nullptr,
                                        .wpro_read_length = kCidBufferSize,
                                        .wpro_write_length = kSector,
                                        .lun_config_in_wpro = false,
                                        .par_read_command = ParReadOlderCommand,
                                        .sfr_read_command = SfrReadOlderCommand,
                                        .flash_info_command = FlashInfoRead9to15Command,
                                        .flash_info_completed = false,
                                        .ram_read_command = RamRead9to15Command,
                                        .login_form = LoginForm::Record,
                                        .judges_login = false,
                                        .close_command = CloseSecurity9to15Command,
                                        .login_state = LoginStateQuery::StateCommand};

constexpr ControllerFamily kFamily16to18{.name = "16-18",
                                         .first_code = 16,
                                         .last_code = 18,
                                         .identified = true,
                                         .newer = true,
                                         .cid_read = CidRead::Query,
                                         .cid_read_command = nullptr,
                                         .cid_write_command = CidWrite16to18Command,
                                         .cid_write_own = true,
                                         .wpro_site = WproSite::SecondOfTwo,
                                         .wpro_read_command = WproRead16to18Command,
                                         .wpro_read_length = 2 * kSector,
                                         .wpro_write_length = 2 * kSector,
                                         .lun_config_in_wpro = true,
                                         .par_read_command = ParRead16to18Command,
                                         .sfr_read_command = SfrRead16to18Command,
                                         .flash_info_command = FlashInfoRead16to18Command,
                                         .flash_info_completed = true,
                                         .ram_read_command = RamRead16to18Command,
                                         .login_form = LoginForm::RecordThenBlock,
                                         .judges_login = false,
                                         .close_command = CloseSecurity16to18Command,
                                         .login_state = LoginStateQuery::RamPage};

// 3 is a lower-case signature; 6-8 and above 18 are taken for older controllers: the
// last row holds every code the others leave.
constexpr std::array kFamilies{Unidentified(), Variant(), kFamily9to15, kFamily16to18, Older("older", 3, INT_MAX)};

}  // namespace

const ControllerFamily& FamilyOfCode(int code) {
    for (const ControllerFamily& row : kFamilies)
        if (code >= row.first_code && code <= row.last_code) return row;
    return kFamilies.back();
}

bool IsNewerRecord(const DiskInfo& dinfo) { return dinfo.IsNewController != 0; }

}  // namespace wqx::access
