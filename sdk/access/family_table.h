// The controller families: one row per family of the commands it answers and of where
// it keeps its blocks. The model check (or the discovery of a lower-case signature) sets
// the calling thread's family code; the row of that code is chosen then and kept with
// the thread's access state. Command logic asks the row, never the code: a new family
// is one new row.
#pragma once

#include <cstddef>
#include <cstdint>

#include "wqx/types.h"

namespace wqx::access {

// How the CID image is read.
enum class CidRead {
    Direct,       // one vendor read
    RamSelected,  // a RAM byte read first selects the CID (byte 2 of the read)
    Query,        // flash information, WPRO block, then the CID query with its retries
};

// Where the WPRO block lives.
enum class WproSite {
    OwnSector,    // one sector of its own: 0xF0 0x05 / 0xF1 0x10
    CidSector,    // sector 1 of the 2,048-byte CID block, sectors 2 and 3 copies of it
    SecondOfTwo,  // two sectors of its own, the block in the second: 0xF0 0x10 / 0xF1 0x10
};

// What a login sends.
enum class LoginForm {
    Block,            // the block itself: its first sector
    Record,           // the login record (bytes 64-95 moved to 0) in the block's sector
    RecordThenBlock,  // the record's sector, the rest zero, then the block as read
};

// How the device tells whether the security disk is open.
enum class LoginStateQuery {
    ParByte,       // PAR byte 510 as it stands
    StateCommand,  // byte 0 of the 0xF0 0x40 answer, while the block's password flag is set
    RamPage,       // bit 6 of byte 15 of RAM page 0xFC
};

struct ControllerFamily {
    const char* name;
    int first_code;  // the family codes of the row
    int last_code;
    // An identified controller: the reserved area's size can be read.
    bool identified;
    // Families 9-15 and 16-18: the descriptors of the CID image sit further in.
    bool newer;

    CidRead cid_read;
    CommandBlock (*cid_read_command)();  // none where the CID is queried
    CommandBlock (*cid_write_command)();
    // DoWriteCID sends the family's CID write itself instead of the record generation's.
    bool cid_write_own;

    WproSite wpro_site;
    CommandBlock (*wpro_read_command)();  // none where the block is part of the CID
    std::size_t wpro_read_length;         // bytes DoReadWPRO clears and fills
    std::size_t wpro_write_length;        // bytes DoWriteWPRO takes from the caller
    // The controller applies the LUN configuration kept in the block (504-510), not the
    // CID's; the CID's WPRO sector carries the block too.
    bool lun_config_in_wpro;

    CommandBlock (*par_read_command)();
    CommandBlock (*sfr_read_command)();
    CommandBlock (*flash_info_command)();
    // The flash information is completed from the SFR block and RAM, and handed out
    // even when its own read failed.
    bool flash_info_completed;
    CommandBlock (*ram_read_command)(std::uint8_t address);

    LoginForm login_form;
    // The controller judges a login itself: it gets every attempt. The others get only a
    // matching one and are closed otherwise.
    bool judges_login;
    // Closes the security disk without data phase; none: a login with a sector of zeros.
    CommandBlock (*close_command)();
    LoginStateQuery login_state;
};

// The row of a family code; every code has one.
const ControllerFamily& FamilyOfCode(int code);
// The row of the calling thread's family code.
const ControllerFamily& CurrentFamily();

// The record's generation as its lock found it: newer when the model check identified
// family 9-15 or 16-18. A lock that makes no model check (keep-handle mode, the legacy
// system family) leaves the record older whatever row the thread keeps.
bool IsNewerRecord(const DiskInfo& dinfo);

}  // namespace wqx::access
