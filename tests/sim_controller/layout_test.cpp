// The units a controller derives from the blocks a mode change writes, for every
// partition mode of both generations, as the host sees them after a reload.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "fixture.h"

namespace wqx::sim::testing {
namespace {

// Passed as the last size in every row of the table, so the units may only fill the sectors below
// kN - kR.
constexpr std::uint32_t kR = 4096;
constexpr std::uint32_t kV = kN - kR;

// Units are listed in LUN order. An empty security value means the unit has no second view, and
// the comparison then requires the derived one to be empty too.
struct ExpectUnit {
    UnitType type;
    Region main;
    std::optional<Region> security;
};

struct LayoutCase {
    const char* name;
    bool newer;
    int mode;
    Sizes sizes;
    std::vector<ExpectUnit> units;
};

constexpr auto D = UnitType::Disk;
constexpr auto C = UnitType::CdRom;

// The first three sizes of a row add up to 1044480, which equals kV when kN is 1048576. Where a
// mode has a security part, the generations order it differently. In newer3 the second unit's main
// part starts at 200704 and its security part follows at 200704 + 300032 = 500736. In older3 the
// security part comes first at 200704 and the main part follows at 200704 + 543744 = 744448.
const LayoutCase kCases[] = {
    {"newer0", true, 0, {kV, 0, 0, kR}, {{D, {0, kV}, {}}}},
    {"newer1", true, 1, {409600, 634880, 0, kR}, {{D, {0, 409600}, Region{409600, 634880}}}},
    {"newer2", true, 2, {99328, 0, 945152, kR}, {{C, {0, 945152}, {}}, {D, {945152, 99328}, {}}}},
    {"newer3",
     true,
     3,
     {300032, 543744, 200704, kR},
     {{D, {0, 200704}, {}}, {D, {200704, 300032}, Region{500736, 543744}}}},
    {"newer4",
     true,
     4,
     {300032, 543744, 200704, kR},
     {{C, {0, 200704}, {}}, {D, {200704, 300032}, Region{500736, 543744}}}},
    {"newer5", true, 5, {0, 0, kV, kR}, {{C, {0, kV}, {}}}},
    {"older0", false, 0, {kV, 0, 0, kR}, {{D, {0, kV}, {}}}},
    {"older1", false, 1, {409600, 634880, 0, kR}, {{D, {634880, 409600}, Region{0, 634880}}}},
    {"older2", false, 2, {99328, 0, 945152, kR}, {{C, {0, 945152}, {}}, {D, {945152, 99328}, {}}}},
    {"older3",
     false,
     3,
     {300032, 543744, 200704, kR},
     {{D, {0, 200704}, {}}, {D, {744448, 300032}, Region{200704, 543744}}}},
    {"older4",
     false,
     4,
     {300032, 543744, 200704, kR},
     {{C, {0, 200704}, {}}, {D, {744448, 300032}, Region{200704, 543744}}}},
    {"older5", false, 5, {0, 0, kV, kR}, {{C, {0, kV}, {}}}},
};

// Selects by the profile's layout flag, so a row runs on each model of its generation and a model
// added to kAllModels is covered without touching the table.
std::vector<Model> models_of(bool newer) {
    std::vector<Model> m;
    for (Model model : kAllModels)
        if (profile_for(model).newer_layout == newer) m.push_back(model);
    return m;
}

class Layouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layouts, ReloadPresentsTheModesUnits) {
    const LayoutCase& c = GetParam();
    for (Model m : models_of(c.newer)) {
        SCOPED_TRACE(std::string(model_name(m)));
        Dev d(m);
        d.apply_mode(c.mode, c.sizes);
        EXPECT_EQ(reserved_sectors(d.id, d.nv), kR);
        // Has to be fatal, because the loop below indexes the derived units by the expected count.
        ASSERT_EQ(d.ram.units.size(), c.units.size());
        for (std::uint8_t lun = 0; lun < c.units.size(); ++lun) {
            const ExpectUnit& e = c.units[lun];
            const Unit& u = d.ram.units[lun];
            EXPECT_EQ(u.type, e.type) << "lun " << int(lun);
            EXPECT_EQ(u.main, e.main) << "lun " << int(lun);
            EXPECT_EQ(u.security, e.security) << "lun " << int(lun);
            // Only mode 0 gives the flat unit; a partitioned mode must clear the flag even when,
            // as in mode 5, it has just one unit.
            EXPECT_EQ(u.flat, c.mode == 0);

            // Regions count 512-byte sectors while a CD-ROM is addressed in 2048-byte blocks, so
            // its length is divided by 4. READ CAPACITY returns the last block address, hence the
            // minus one: 945152 sectors give 945152 / 4 - 1 = 236287.
            const std::uint32_t bs = e.type == C ? 2048 : 512;
            EXPECT_EQ(d.capacity(lun), std::make_pair(static_cast<std::uint32_t>(e.main.length / (bs / 512) - 1), bs));
            EXPECT_EQ(d.answer(cdb(0x12, 0, {{4, 36}}), 36, lun)[0], e.type == C ? 0x05 : 0x00);

            // Block 0 of the unit is the first sector of its region in the flat space.
            const Bytes data = pattern(bs, static_cast<std::uint8_t>(lun + 1));
            ASSERT_TRUE(d.write_blocks(lun, 0, data).good);
            Bytes flat(bs);
            // The medium is addressed in 512-byte sectors whatever the unit's block size, so for a
            // CD-ROM this reads the four sectors behind one block.
            ASSERT_TRUE(d.medium.read(e.main.start, flat));
            EXPECT_EQ(flat, data) << "lun " << int(lun);
        }
        // The first LUN past the list must be refused in partitioned modes.
        Bytes buf(8);
        const Outcome beyond = d.in(cdb(0x25), buf, static_cast<std::uint8_t>(c.units.size()));
        EXPECT_EQ(beyond.good, c.mode == 0) << "the flat unit answers every LUN";
        if (c.mode != 0) {
            EXPECT_EQ(beyond.sense, sense::kLunNotSupported);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, Layouts, ::testing::ValuesIn(kCases), CaseName{});

class ModelLayout : public ::testing::TestWithParam<Model> {};

TEST_P(ModelLayout, FactoryStateIsOneFlatDiskWithoutReservedAreaOrPassword) {
    Dev d(GetParam());
    ASSERT_EQ(d.ram.units.size(), 1u);
    EXPECT_EQ(d.ram.units[0], (Unit{D, {0, kN}, std::nullopt, false, false, true}));
    EXPECT_EQ(reserved_sectors(d.id, d.nv), 0u);
    // Byte 64 of the WPRO block is the password flag; zero means none is stored.
    EXPECT_EQ(d.read_wpro()[64], 0);
    EXPECT_EQ(d.nv.cid.size(), d.profile().cid_bytes);
    EXPECT_EQ(d.nv.wpro.size(), d.profile().wpro_bytes);
}

// Written blocks change nothing until the reload; the reload changes the mapping at once.
TEST_P(ModelLayout, BlocksTakeEffectAtReload) {
    Dev d(GetParam());
    Bytes cid = d.read_cid();
    Bytes wpro = d.read_wpro();
    const std::vector<Unit> before = d.ram.units;
    // Mode 5 over the whole space differs from the factory disk in unit type, so the mapping is
    // certain to change.
    d.apply_mode(5, {0, 0, kN, 0});
    const std::vector<Unit> after = d.ram.units;
    EXPECT_NE(after, before);
    d.write_cid(cid);
    // The other models keep the WPRO block inside the CID, so the CID written above has already
    // restored it.
    if (d.older() || d.qt()) d.write_wpro(wpro);
    EXPECT_EQ(d.ram.units, after);
    d.reload();
    EXPECT_EQ(d.ram.units, before);
}

INSTANTIATE_TEST_SUITE_P(Models, ModelLayout, ::testing::ValuesIn(kAllModels), ModelName{});

// Sizes that do not fit the space leave the controller in the flat layout; a reserved
// size above the flash counts as the whole flash.
TEST(Fallbacks, InconsistentSizesGiveTheFlatLayout) {
    struct Case {
        Model model;
        int mode;
        Sizes sizes;
        std::uint64_t reserved;
    };
    // In the first five rows the parts exceed kN, for instance by 1024 sectors in the last Older
    // row. The final row asks for a reserved area larger than the flash; it is cut to kN, which
    // leaves a flat unit of length kN - kN = 0.
    const Case cases[] = {
        {Model::M4190, 3, {kN, kN, 0, 0}, 0},
        {Model::M4190, 1, {0, kN + 1, 0, 0}, 0},
        {Model::M4190QT, 4, {0xFFFFFFFF, 0xFFFFFFFF, 0, 0}, 0},
        {Model::Older, 3, {kN, 1024 * 1024, 0, 0}, 0},
        {Model::Older, 1, {kN, 1024, 0, 0}, 0},
        {Model::M4187, 0, {0, 0, 0, 0xFFFFFF00}, kN},
    };
    for (const Case& c : cases) {
        Dev d(c.model);
        d.apply_mode(c.mode, c.sizes);
        SCOPED_TRACE(std::string(model_name(c.model)) + " mode " + std::to_string(c.mode));
        ASSERT_EQ(d.ram.units.size(), 1u);
        EXPECT_TRUE(d.ram.units[0].flat);
        EXPECT_EQ(reserved_sectors(d.id, d.nv), c.reserved);
        EXPECT_EQ(d.ram.units[0].main, (Region{0, kN - c.reserved}));
    }
}

}  // namespace
}  // namespace wqx::sim::testing
