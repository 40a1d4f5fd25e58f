// The size rules of the mode change and where each region lies in the flat space.
#include <gtest/gtest.h>

#include "partition/mode_plan.h"

namespace wqx::partition {
namespace {

using G = Generation;
using K = RegionKind;

struct SizeCase {
    const char* name;
    int mode;
    G generation;
    std::uint32_t available;
    ModeSizes requested;
    ModeSizes expected;
};

const SizeCase kSizeCases[] = {
    // Sum above V: public scaled and rounded to 1,024, security takes the rest.
    {"mode1_scaled", 1, G::Newer, 1000000, {409600, 819200, 0}, {332800, 667200, 0}},
    {"mode1_fits_public_kept_exact", 1, G::Newer, 1000000, {100000, 1000, 0}, {100000, 900000, 0}},
    // Older controllers round the security part down as well.
    {"mode1_older_rounds_security", 1, G::Older, 1000000, {100000, 1000, 0}, {100000, 899072, 0}},
    {"mode2_fits_rounded", 2, G::Newer, 1000000, {100000, 5000, 0}, {99328, 0, 900672}},
    {"mode2_scaled", 2, G::Older, 1000000, {800000, 0, 800000}, {499712, 0, 500288}},
    // Scaled security is truncated, not rounded, on newer controllers.
    {"mode3_scaled_newer", 3, G::Newer, 1000000, {500000, 500000, 1000000}, {249856, 250000, 500144}},
    {"mode4_scaled_older", 4, G::Older, 1000000, {500000, 500000, 1000000}, {249856, 249856, 500288}},
    {"mode3_fits", 3, G::Newer, 1000000, {300000, 200000, 100000}, {300000, 200000, 500000}},
    {"mode0_takes_all", 0, G::Newer, 777777, {1, 2, 3}, {777777, 0, 0}},
    {"mode5_cdrom_takes_all", 5, G::Older, 777777, {1, 2, 3}, {0, 0, 777777}},
    // Requests whose 32-bit sum would wrap are still scaled.
    {"mode1_sum_past_32_bits", 1, G::Newer, 1000000, {0x80000000u, 0x80000000u, 0}, {499712, 500288, 0}},
};

class PlanSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(PlanSizes, GiveTheRulesSizes) {
    const SizeCase& c = GetParam();
    const auto s = PlanModeSizes(c.mode, c.available, c.requested, c.generation);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->public_size, c.expected.public_size);
    EXPECT_EQ(s->security_size, c.expected.security_size);
    EXPECT_EQ(s->independent_size, c.expected.independent_size);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlanSizes, ::testing::ValuesIn(kSizeCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(PlanSizes, ModeAboveFiveIsRefused) {
    EXPECT_FALSE(PlanModeSizes(6, 1000, {}, G::Newer));
    EXPECT_FALSE(PlanModeSizes(-1, 1000, {}, G::Older));
}

TEST(Regions, EachGenerationKeepsItsOrder) {
    const ModeSizes s{300, 200, 100};  // public, security, independent
    EXPECT_EQ(RegionsToFormat(1, s, 500, G::Newer),
              (std::vector<Region>{{0, 300, K::Public}, {300, 200, K::Security}}));
    EXPECT_EQ(RegionsToFormat(1, s, 500, G::Older),
              (std::vector<Region>{{0, 200, K::Security}, {200, 300, K::Public}}));
    EXPECT_EQ(RegionsToFormat(3, s, 600, G::Newer),
              (std::vector<Region>{{0, 100, K::Independent}, {100, 300, K::Public}, {400, 200, K::Security}}));
    EXPECT_EQ(RegionsToFormat(3, s, 600, G::Older),
              (std::vector<Region>{{0, 100, K::Independent}, {100, 200, K::Security}, {300, 300, K::Public}}));
    // The CD-ROM unit's region is never formatted; an empty security part is left out.
    EXPECT_EQ(RegionsToFormat(4, {300, 0, 100}, 400, G::Newer), (std::vector<Region>{{100, 300, K::Public}}));
    EXPECT_EQ(RegionsToFormat(2, {300, 0, 100}, 400, G::Older), (std::vector<Region>{{100, 300, K::Public}}));
    EXPECT_EQ(RegionsToFormat(5, {0, 0, 400}, 400, G::Newer), (std::vector<Region>{{0, 400, K::Whole}}));
}

struct ReformatCase {
    int mode;
    int index;
    G generation;
    std::optional<Region> expected;
};

TEST(Regions, ReformatFindsTheRegionWhereTheModeChangePutIt) {
    const ModeSizes s{300, 200, 100};
    const ReformatCase cases[] = {
        {0, 0, G::Newer, Region{0, 600, K::Whole}},
        {0, 1, G::Newer, std::nullopt},
        {0, 2, G::Older, std::nullopt},
        {1, 1, G::Newer, Region{100, 300, K::Public}},  // independent is 0 in mode 1 on a real reading
        {3, 0, G::Newer, Region{0, 100, K::Independent}},
        {3, 1, G::Newer, Region{100, 300, K::Public}},
        {3, 2, G::Newer, Region{400, 200, K::Security}},
        {3, 1, G::Older, Region{300, 300, K::Public}},
        {3, 2, G::Older, Region{100, 200, K::Security}},
        {4, 0, G::Newer, std::nullopt},  // the CD-ROM unit
        {2, 1, G::Older, Region{100, 300, K::Public}},
        {2, 2, G::Newer, std::nullopt},
        {1, 0, G::Older, std::nullopt},
    };
    for (const ReformatCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " index " << c.index);
        EXPECT_EQ(RegionToReformat(c.mode, c.index, s, 600, c.generation), c.expected);
    }
    // A security part of size 0 is no region.
    EXPECT_FALSE(RegionToReformat(3, 2, {300, 0, 300}, 600, G::Newer));
}

}  // namespace
}  // namespace wqx::partition
