// The vendor commands that differ per controller family; the family table names which
// one each family sends.
#pragma once

#include <cstdint>

#include "wqx/types.h"

namespace wqx::access {

CommandBlock CidReadOneSectorCommand();    // 0xF0 0x02, one sector
CommandBlock CidReadFourSectorsCommand();  // 0xF0 0x02, four sectors
CommandBlock CidWriteOlderCommand();       // 0xF1 0x03, one sector
CommandBlock CidWrite9to15Command();       // 0xF1 0x03, four sectors
CommandBlock CidWrite16to18Command();      // 0xF1 0x41, two sectors
CommandBlock WproReadOlderCommand();       // 0xF0 0x05, one sector
CommandBlock WproRead16to18Command();      // 0xF0 0x10, two sectors
CommandBlock WproWriteCommand(std::uint32_t length);
CommandBlock ParReadOlderCommand();         // 0xF0 0x04
CommandBlock ParRead16to18Command();        // 0xF0 0x2A
CommandBlock SfrReadOlderCommand();         // 0xF0 0x26
CommandBlock SfrRead16to18Command();        // 0xF0 0x03
CommandBlock FlashInfoReadOlderCommand();   // 0xF0 0x20
CommandBlock FlashInfoRead9to15Command();   // 0xF0 0x20, byte 12 = 7
CommandBlock FlashInfoRead16to18Command();  // 0xF0 0x06
CommandBlock RamRead9to15Command(std::uint8_t address);
CommandBlock RamRead16to18Command(std::uint8_t address);
CommandBlock RamDirectCommand(std::uint8_t address);
CommandBlock CloseSecurity9to15Command();   // 0xF0 0x2B, no data phase
CommandBlock CloseSecurity16to18Command();  // 0xF1 0xF0, no data phase
CommandBlock ModelQueryCommand();           // 0xF0 0x2A, one sector
// Family 16-18: the CID query, parameterised by the flash information block.
CommandBlock CidQuery16Command(const std::uint8_t* flash_info, std::uint8_t attempt);

}  // namespace wqx::access
