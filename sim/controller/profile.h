// The controller models as data: one entry per model.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "sim/controller/firmware.h"

namespace wqx::sim {

// The command sets: every model answers exactly one of them.
enum CommandSet : std::uint8_t {
    kOlderSet = 1,  // older, variant
    kNewerSet = 2,  // 4187, 4190
    kQtSet = 4,     // 4190qt
    kAllSets = kOlderSet | kNewerSet | kQtSet,
};

// Where the model keeps its WPRO block.
enum class WproHome : std::uint8_t {
    OwnSector,     // a separate 512-byte block
    CidSector1,    // sector 1 of the CID block (sectors 2 and 3 hold copies)
    SecondSector,  // a separate two-sector block; the block is the second sector
};

// A user-area size field N in a generated answer.
struct CapacityField {
    enum Block : std::uint8_t { None, Par, Flash } block = None;
    std::uint16_t offset = 0;
    bool little_endian = false;
};

struct Profile {
    Model model;
    std::string_view name;
    CommandSet commands;
    bool newer_layout;  // LUN configuration bytes and sector-count size fields
    std::uint16_t cid_bytes;
    std::uint16_t wpro_bytes;  // 0 when the block lives in the CID
    WproHome wpro_home;
    bool lun_config_in_wpro;         // LUN configuration read from WPRO 504-510
    std::uint16_t descriptor_shift;  // offset added to the string descriptors of the CID
    std::string_view par_model;      // model text at PAR 430 ("" = none)
    char par_suffix;                 // at PAR 436
    std::string_view model_string;   // zero-terminated at 432 of the 0xF0 0x2A PAR answer
    std::array<CapacityField, 2> capacity;
    std::uint8_t flash_258, flash_259;  // parameters of the 0xF0 0x01 CID query
    std::uint8_t sfr_292;               // bit 0x20 selects byte 7 = 0x30 of that query
    std::uint32_t seed;                 // filler bytes of the SFR, RAM and register answers
};

const Profile& profile_for(Model m);

}  // namespace wqx::sim
