// A controller on an in-memory flash, with the host side of each family's commands.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/controller/firmware.h"
#include "sim/controller/memory_medium.h"
#include "sim/controller/profile.h"

namespace wqx::sim::testing {

using Cdb = std::array<std::uint8_t, 16>;
using Bytes = std::vector<std::uint8_t>;

// A command block: op, sub-code and (index, value) pairs.
Cdb cdb(std::uint8_t op, std::uint8_t sub = 0, std::initializer_list<std::pair<int, int>> bytes = {});
Cdb rw10(std::uint8_t op, std::uint32_t lba, std::uint16_t count);
Cdb reserved_cmd(std::uint8_t op, std::uint32_t lba, std::uint16_t count);

inline constexpr std::uint64_t kN = 1u << 20;  // 512 MiB
inline constexpr std::array<Model, 5> kAllModels{Model::Older, Model::Variant, Model::M4187, Model::M4190,
                                                 Model::M4190QT};
std::string model_param_name(Model m);

// Test names for parameterised suites: the model, or the case's `name`.
struct ModelName {
    template <typename Info>
    std::string operator()(const Info& i) const {
        return model_param_name(i.param);
    }
};
struct CaseName {
    template <typename Info>
    std::string operator()(const Info& i) const {
        return i.param.name;
    }
};

// The sizes of a partition mode, already fitted to the space (sectors).
struct Sizes {
    std::uint32_t pub = 0, sec = 0, ind = 0, reserved = 0;
};

class Dev {
public:
    explicit Dev(Model m, std::uint64_t n = kN, Signature s = Signature::Upper);
    Dev(const Dev&) = delete;
    Dev& operator=(const Dev&) = delete;

    const Profile& profile() const { return profile_for(id.model); }
    bool older() const { return profile().commands == kOlderSet; }
    bool qt() const { return profile().commands == kQtSet; }

    Outcome in(const Cdb& c, std::span<std::uint8_t> buf, std::uint8_t lun = 0);
    Outcome out(const Cdb& c, Bytes data, std::uint8_t lun = 0);
    Outcome none(const Cdb& c, std::uint8_t lun = 0);
    // A data-in command that must succeed; its answer.
    Bytes answer(const Cdb& c, std::size_t n, std::uint8_t lun = 0);

    // The host side of the family's block commands.
    Bytes read_cid();  // the whole CID block
    void write_cid(const Bytes& block);
    Bytes read_wpro();                    // the 512-byte block
    void write_wpro(const Bytes& block);  // writes it wherever the family keeps it
    Cdb cid_query(std::uint8_t attempt);  // the 4190qt CID query
    void reload();

    // The security disk through the family's own commands.
    Outcome login(std::string_view password);
    void logout();
    bool reported_open();
    void set_password(std::string_view password);

    // Writes the blocks as a mode change leaves them and reloads.
    void apply_mode(int mode, const Sizes& s);

    // WRITE(10)/READ(10) of whole blocks of the unit.
    Outcome write_blocks(std::uint8_t lun, std::uint32_t lba, const Bytes& data);
    Bytes read_blocks(std::uint8_t lun, std::uint32_t lba, std::uint16_t count);
    // READ CAPACITY(10): last block and block size.
    std::pair<std::uint32_t, std::uint32_t> capacity(std::uint8_t lun);

    DeviceIdentity id;
    NvState nv;
    RamState ram;
    MemoryMedium medium;
    Firmware fw;

private:
    void apply_newer(int mode, const Sizes& s, Bytes& cid, Bytes& wpro);
    void apply_older(int mode, const Sizes& s, Bytes& cid, Bytes& wpro);
};

Bytes pattern(std::size_t n, std::uint8_t seed);

}  // namespace wqx::sim::testing
