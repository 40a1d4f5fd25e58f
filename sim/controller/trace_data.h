// Which data-out bytes of a command the trace keeps.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sim/controller/firmware.h"

namespace wqx::sim {

// The data-out bytes of a vendor command (at most 2,048), with every password the
// data carries replaced by '*'; nothing for the bulk transfers (READ/WRITE(10),
// reserved-area writes) and for data-in commands.
std::vector<std::uint8_t> traced_data(Model model, std::span<const std::uint8_t> cdb, Direction dir,
                                      std::span<const std::uint8_t> data);

}  // namespace wqx::sim
