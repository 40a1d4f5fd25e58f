/*
 * Maps a controller family code to one of four variants and builds the vendor command of each
 * configuration block for it. The variant decides the sub-code, the sector count in byte 11 and
 * the parameter bytes; nothing is sent here. CurrentBlockFamily reads the calling thread's family
 * code, so the result depends on the last model check on that thread. Callers size the data phase
 * from byte 11, so a changed count also changes the buffer they need.
 */
#include "access/block_commands.h"

#include "access/access_state.h"
#include "access/command_block.h"

namespace wqx::access {

// Codes outside the three ranges, such as 0 and 3, select Older; 5 selects Code4to5, 9 Family9to15
// and 17 Family16to18.
BlockFamily BlockFamilyOf(int family_code) {
    if (IsFamily16to18(family_code)) return BlockFamily::Family16to18;
    if (IsFamily9to15(family_code)) return BlockFamily::Family9to15;
    if (IsFamily4to5(family_code)) return BlockFamily::Code4to5;
    return BlockFamily::Older;
}

BlockFamily CurrentBlockFamily() { return BlockFamilyOf(ControllerFamilyCode()); }

CommandBlock CidReadCommand(BlockFamily f) {
    return VendorCommand(kOpVendorRead, 0x02, f == BlockFamily::Family9to15 ? 4 : 1);
}

CommandBlock CidWriteCommand(BlockFamily f) {
    if (f == BlockFamily::Family16to18) {
        CommandBlock cb = VendorCommand(kOpVendorWrite, 0x41, 2);
        cb.bytes[2] = 0x40;
        cb.bytes[7] = 0x55;
        cb.bytes[8] = 0x20;
        return cb;
    }
    if (f == BlockFamily::Family9to15) return VendorCommand(kOpVendorWrite, 0x03, 4);
    CommandBlock cb = VendorCommand(kOpVendorWrite, 0x03, 1);
    cb.bytes[8] = 0x20;
    return cb;
}

CommandBlock WproReadCommand(BlockFamily f) {
    return f == BlockFamily::Family16to18 ? VendorCommand(kOpVendorRead, 0x10, 2)
                                          : VendorCommand(kOpVendorRead, 0x05, 1);
}

CommandBlock WproWriteCommand(std::uint32_t length) {
    // The division drops a partial sector: 1,024 bytes give a count of 2, 1,000 bytes give 1.
    return VendorCommand(kOpVendorWrite, 0x10, static_cast<std::uint8_t>(length / kSectorSize));
}

CommandBlock ParReadCommand(BlockFamily f) {
    return VendorCommand(kOpVendorRead, f == BlockFamily::Family16to18 ? 0x2A : 0x04, 1);
}

CommandBlock SfrReadCommand(BlockFamily f) {
    return VendorCommand(kOpVendorRead, f == BlockFamily::Family16to18 ? 0x03 : 0x26, 1);
}

CommandBlock FlashInfoReadCommand(BlockFamily f) {
    if (f == BlockFamily::Family16to18) return VendorCommand(kOpVendorRead, 0x06, 1);
    CommandBlock cb = VendorCommand(kOpVendorRead, 0x20, 1);
    if (f == BlockFamily::Family9to15) cb.bytes[12] = 7;
    return cb;
}

// The address travels in byte 2 on families 9 to 18 and in byte 7 on the rest.
CommandBlock RamReadCommand(BlockFamily f, std::uint8_t address) {
    if (f == BlockFamily::Family16to18) {
        CommandBlock cb = VendorCommand(kOpVendorRead, 0x04, 3);
        cb.bytes[2] = address;
        return cb;
    }
    if (f == BlockFamily::Family9to15) {
        CommandBlock cb = VendorCommand(kOpVendorRead, 0x30, 2);
        cb.bytes[2] = address;
        cb.bytes[4] = 4;
        return cb;
    }
    return RamDirectCommand(address);
}

CommandBlock RamDirectCommand(std::uint8_t address) {
    CommandBlock cb = VendorCommand(kOpVendorRead, 0x2A, 3);
    cb.bytes[7] = address;
    return cb;
}

CommandBlock ModelQueryCommand() { return VendorCommand(kOpVendorRead, 0x2A, 1); }

// Reads flash_info up to index 259, so the block must hold at least 260 bytes. The attempt number
// is part of the command, so each retry asks with a different byte 5.
CommandBlock CidQuery16Command(const std::uint8_t* flash_info, std::uint8_t attempt) {
    CommandBlock cb = VendorCommand(kOpVendorRead, 0x01, 3);
    cb.bytes[2] = flash_info[258];
    cb.bytes[3] = flash_info[259];
    cb.bytes[5] = attempt;
    cb.bytes[7] = (flash_info[14] & 0x20) != 0 ? 0x30 : 0x10;
    cb.bytes[9] = 0x32;
    return cb;
}

}  // namespace wqx::access
