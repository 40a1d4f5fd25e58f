#include "access/block_commands.h"

#include "access/command_block.h"

namespace wqx::access {

namespace {

constexpr std::uint8_t kSubCid = 0x02;
constexpr std::uint8_t kSubCidWrite = 0x03;
constexpr std::uint8_t kSubWpro = 0x10;

// Byte 8 of the one-sector CID write.
constexpr std::uint8_t kCidWriteFlag = 0x20;

CommandBlock WithByte(CommandBlock cb, std::size_t at, std::uint8_t value) {
    cb.bytes[at] = value;
    return cb;
}

}  // namespace

CommandBlock CidReadOneSectorCommand() { return VendorCommand(kOpVendorRead, kSubCid, 1); }

CommandBlock CidReadFourSectorsCommand() { return VendorCommand(kOpVendorRead, kSubCid, 4); }

CommandBlock CidWriteOlderCommand() {
    return WithByte(VendorCommand(kOpVendorWrite, kSubCidWrite, 1), 8, kCidWriteFlag);
}

CommandBlock CidWrite9to15Command() { return VendorCommand(kOpVendorWrite, kSubCidWrite, 4); }

CommandBlock CidWrite16to18Command() {
    CommandBlock cb = VendorCommand(kOpVendorWrite, 0x41, 2);
    cb.bytes[2] = 0x40;
    cb.bytes[7] = 0x55;
    cb.bytes[8] = kCidWriteFlag;
    return cb;
}

CommandBlock WproReadOlderCommand() { return VendorCommand(kOpVendorRead, 0x05, 1); }

CommandBlock WproRead16to18Command() { return VendorCommand(kOpVendorRead, kSubWpro, 2); }

CommandBlock WproWriteCommand(std::uint32_t length) {
    return VendorCommand(kOpVendorWrite, kSubWpro, static_cast<std::uint8_t>(length / kSectorSize));
}

CommandBlock ParReadOlderCommand() { return VendorCommand(kOpVendorRead, 0x04, 1); }

CommandBlock ParRead16to18Command() { return VendorCommand(kOpVendorRead, 0x2A, 1); }

CommandBlock SfrReadOlderCommand() { return VendorCommand(kOpVendorRead, 0x26, 1); }

CommandBlock SfrRead16to18Command() { return VendorCommand(kOpVendorRead, 0x03, 1); }

CommandBlock FlashInfoReadOlderCommand() { return VendorCommand(kOpVendorRead, 0x20, 1); }

CommandBlock FlashInfoRead9to15Command() { return WithByte(FlashInfoReadOlderCommand(), 12, 7); }

CommandBlock FlashInfoRead16to18Command() { return VendorCommand(kOpVendorRead, 0x06, 1); }

CommandBlock RamRead9to15Command(std::uint8_t address) {
    return WithByte(WithByte(VendorCommand(kOpVendorRead, 0x30, 2), 2, address), 4, 4);
}

CommandBlock RamRead16to18Command(std::uint8_t address) {
    return WithByte(VendorCommand(kOpVendorRead, 0x04, 3), 2, address);
}

CommandBlock RamDirectCommand(std::uint8_t address) {
    return WithByte(VendorCommand(kOpVendorRead, 0x2A, 3), 7, address);
}

CommandBlock CloseSecurity9to15Command() { return VendorCommand(kOpVendorRead, 0x2B, 0); }

CommandBlock CloseSecurity16to18Command() { return VendorCommand(kOpVendorWrite, 0xF0, 0); }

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
