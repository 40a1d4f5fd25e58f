// The commands of the controller's configuration blocks, per controller family.
#pragma once

#include <cstdint>

#include "wqx/types.h"

namespace wqx::access {

// The variant a family code selects.
enum class BlockFamily { Older, Code4to5, Family9to15, Family16to18 };

BlockFamily BlockFamilyOf(int family_code);
BlockFamily CurrentBlockFamily();

CommandBlock CidReadCommand(BlockFamily f);
CommandBlock CidWriteCommand(BlockFamily f);
CommandBlock WproReadCommand(BlockFamily f);  // older and family 16-18
CommandBlock WproWriteCommand(std::uint32_t length);
CommandBlock ParReadCommand(BlockFamily f);
CommandBlock SfrReadCommand(BlockFamily f);
CommandBlock FlashInfoReadCommand(BlockFamily f);
CommandBlock RamReadCommand(BlockFamily f, std::uint8_t address);
CommandBlock RamDirectCommand(std::uint8_t address);
CommandBlock ModelQueryCommand();  // 0xF0 0x2A, one sector
// Family 16-18: the CID query, parameterised by the flash information block.
CommandBlock CidQuery16Command(const std::uint8_t* flash_info, std::uint8_t attempt);

}  // namespace wqx::access
