// The hidden file system as bytes: format arithmetic, counted numbers, records, runs.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "reserved/fs_layout.h"

namespace wqx::reserved::fs {
namespace {

// Checks the pure byte arithmetic of the format without a device: a capacity is turned into a
// plan, the plan into a header sector, and the header back into parameters that are weighed
// against the capacity. Directory records, free slots, unit runs and link tables are then built in
// plain byte buffers and read back. Cases sit on both sides of a limit, and damaged input starts
// from a valid buffer so that one change alone explains the refusal.
struct UnitCase {
    std::uint32_t capacity;
    std::uint32_t unit;
    std::uint32_t width;
};

TEST(FsBytes, UnitAndWidthFollowTheCapacity) {
    // A 2-byte link allows fewer than 65536 units, so the unit doubles at each limit: 262143 / 4
    // gives 65535 units, but 262144 / 4 would give 65536 and needs units of 8. At 4194304 even
    // units of 64 reach 65536, so links widen to 4 bytes and the unit drops back to 8.
    const UnitCase cases[] = {{65536, 4, 2},   {262143, 4, 2},    {262144, 8, 2},    {4194303, 64, 2},
                              {4194304, 8, 4}, {16777216, 16, 4}, {67108863, 32, 4}, {67108864, 32, 4}};
    for (const UnitCase& c : cases) {
        const UnitChoice u = FSChooseUnit(c.capacity);
        EXPECT_EQ(u.unit, c.unit) << c.capacity;
        EXPECT_EQ(u.width, c.width) << c.capacity;
    }
}

TEST(FsBytes, AFormatOf32MiB) {
    const std::optional<FSParameters> p = PlanFormat(65536, 0);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->FileSaveUnit, 4u);
    EXPECT_EQ(p->LinkWidth, 2u);
    // 65536 sectors in units of 4 are 16384 units; their 2-byte links fill 32768 bytes, which is
    // 64 sectors. The data area is what remains: 65536 - 128 - 64 = 65344.
    EXPECT_EQ(p->LinkerBufSize, 64u);
    EXPECT_EQ(p->DataAreaSize, 65344u);
    EXPECT_EQ(p->HexAreaStart, 65536u);
    EXPECT_EQ(p->DataStartUnit, 0u);
    const Sector h = BuildHeader(*p);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.data()), 15), "WQX FILE SYSTEM");
    EXPECT_EQ(h[15], 2);
    // The capacity as a counted number: three bytes follow, and 01 00 00 is 65536.
    EXPECT_EQ(Bytes(h.begin() + 32, h.begin() + 36), (Bytes{3, 1, 0, 0}));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.data() + 80)), "Linker Buf Size");
    const std::optional<FSParameters> back = ParseHeader(h);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(std::memcmp(&*back, &*p, sizeof *p), 0);
    EXPECT_TRUE(ParametersFit(*back, 65536));
    EXPECT_FALSE(ParametersFit(*back, 65535));

    // Large data areas keep link-table sectors for the directory.
    EXPECT_EQ(PlanFormat(262144, 0)->DataStartUnit, 2u);
    // A hex area that leaves no unit is refused.
    EXPECT_TRUE(PlanFormat(65536, 65536 - 128 - 64 - 4).has_value());
    // Only 3 sectors remain behind the header area and link table, one short of a unit.
    EXPECT_FALSE(PlanFormat(65536, 65536 - 128 - 64 - 3).has_value());
    EXPECT_FALSE(PlanFormat(65536, 65536).has_value());
}

TEST(FsBytes, CountedNumbers) {
    const std::pair<std::uint32_t, Bytes> cases[] = {
        {0, {0}}, {255, {1, 255}}, {256, {2, 1, 0}}, {65536, {3, 1, 0, 0}}, {0x01000000, {4, 1, 0, 0, 0}}};
    for (const auto& [value, bytes] : cases) {
        Bytes h(16, 0);
        PutCountedValue(h, value, 3);
        EXPECT_EQ(Bytes(h.begin() + 3, h.begin() + 3 + static_cast<std::ptrdiff_t>(bytes.size())), bytes);
        EXPECT_EQ(GetCountedValue(h, 3), value);
    }
    EXPECT_EQ(GetCountedValue(Bytes{5, 1, 1, 1, 1, 1}, 0), std::nullopt);
    EXPECT_EQ(GetCountedValue(Bytes{2, 1}, 0), std::nullopt);
}

TEST(FsBytes, HeadersThatLieAreRefused) {
    Sector h = BuildHeader(*PlanFormat(65536, 0));
    h[15] = 0;
    EXPECT_FALSE(ParseHeader(h).has_value());
    FSParameters p = *PlanFormat(65536, 0);
    p.DataAreaSize = 70000;
    EXPECT_FALSE(ParametersFit(p, 65536));
    p = *PlanFormat(65536, 0);
    p.FileSaveUnit = 0;
    EXPECT_FALSE(ParametersFit(p, 65536));
    p = *PlanFormat(65536, 100);
    // A hex area starting at sector 10 would lie over the header area.
    p.HexAreaStart = 10;
    EXPECT_FALSE(ParametersFit(p, 65536));
    p = *PlanFormat(65536, 0);
    p.LinkerBufSize = 0;
    EXPECT_FALSE(ParametersFit(p, 65536));
}

TEST(FsBytes, RecordsAndTheirSlots) {
    const std::pair<std::size_t, std::size_t> sizes[] = {{0, 32}, {13, 32}, {14, 64}, {33, 64}, {34, 96}};
    for (const auto& [n, bytes] : sizes) EXPECT_EQ(RecordSize(n), bytes) << n;

    const std::string long_name = "a-name-of-forty-one-bytes-over-three-slot";
    Bytes dir(2048, 0);
    const Bytes a = BuildRecord(10, "a", 3, 0);
    const Bytes b = BuildRecord(2048, long_name, 7, 0);
    EXPECT_EQ(a[0], 0x40);
    EXPECT_EQ(b.size(), 96u);
    EXPECT_EQ(b[32], 0xE0);
    EXPECT_EQ(b[34], 20);
    EXPECT_EQ(b[66], 8);
    std::copy(a.begin(), a.end(), dir.begin());
    dir[32] = 0xE0;  // a stray continuation slot is a free slot
    std::copy(b.begin(), b.end(), dir.begin() + 64);
    const std::optional<std::vector<Record>> records = ParseDirectory(dir, 2);
    ASSERT_TRUE(records.has_value());
    ASSERT_EQ(records->size(), 2u);
    EXPECT_EQ((*records)[1].name, long_name);
    EXPECT_EQ((*records)[1].first_unit, 7u);
    EXPECT_EQ((*records)[1].size, 2048u);
    EXPECT_EQ(FindRecord(*records, long_name), &(*records)[1]);
    EXPECT_EQ(FindRecord(*records, long_name.substr(0, 13)), nullptr);

    char list[32] = {};
    EXPECT_EQ(ListRecords(*records, nullptr, 1000), 5 + long_name.size() + 4 + 2);
    const std::vector<Record> two{{0, 32, "a", 0, 10}, {32, 32, "bcd", 0, 2048}};
    EXPECT_EQ(ListRecords(two, list, sizeof list), 14u);
    EXPECT_EQ(std::string(list, 14), std::string("a\t10\0bcd\t2048\0", 14));
    char short_list[8] = {};
    EXPECT_EQ(ListRecords(two, short_list, sizeof short_list), 14u);
    EXPECT_EQ(std::string(short_list, 8), std::string("a\t10\0\0\0\0", 8));

    // Free slots: a stretch never spans two runs.
    const Runs runs{{0, 1, false, 0, 1024}, {5, 1, false, 1024, 2048}};
    EXPECT_EQ(FindFreeStretch(dir, *records, runs, 32), std::optional<std::size_t>(32));
    EXPECT_EQ(FindFreeStretch(dir, *records, runs, 1024), std::optional<std::size_t>(1024));
    EXPECT_EQ(FindFreeStretch(dir, *records, runs, 1025), std::nullopt);
}

struct DirCase {
    const char* name;
    std::function<void(Bytes&)> damage;
};

// GoogleTest finds this overload by argument lookup and prints the name instead of the raw bytes
// of the structure.
void PrintTo(const DirCase& c, std::ostream* os) { *os << c.name; }

class FsCorruptDirectory : public ::testing::TestWithParam<DirCase> {};

TEST_P(FsCorruptDirectory, IsRefused) {
    Bytes dir(512, 0);
    const Bytes r = BuildRecord(1, std::string(40, 'x'), 1, 0);
    std::copy(r.begin(), r.end(), dir.begin() + 128);
    ASSERT_TRUE(ParseDirectory(dir, 2).has_value());
    GetParam().damage(dir);
    EXPECT_FALSE(ParseDirectory(dir, 2).has_value());
}

const DirCase kDirCases[] = {
    {"NameRunsPastTheDirectory",
     [](Bytes& d) {
         d[480] = 0x40;
         // A 200-byte name needs 11 slots, 352 bytes, but the record starts in the last slot of
         // the 512-byte directory.
         d[482] = 200;
     }},
    {"ContinuationSlotMissing", [](Bytes& d) { d[160] = 0; }},
    {"ContinuationCountWrong", [](Bytes& d) { d[194] = 19; }},
};

INSTANTIATE_TEST_SUITE_P(Cases, FsCorruptDirectory, ::testing::ValuesIn(kDirCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(FsBytes, RunsMakeOneChain) {
    Runs runs;
    for (const std::uint32_t u : {5u, 6u, 7u, 9u}) AddUnit(runs, u);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].count, 3u);
    EXPECT_EQ(RunSectors(runs, 4), 16u);
    using Links = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    EXPECT_EQ(ChainLinks(runs, 0xFFFF, false), (Links{{5, 6}, {6, 7}, {7, 9}, {9, 0xFFFF}}));
    EXPECT_EQ(ChainLinks(runs, 0xFFFF, true), (Links{{5, 0}, {6, 0}, {7, 0}, {9, 0}}));
    Bytes table(512, 0);
    SetLink(table, 9, 4, 0xFFFFFFFF);
    SetLink(table, 5, 4, 0x01020304);
    EXPECT_EQ(table[20], 4);
    EXPECT_EQ(GetLink(table, 9, 4), 0xFFFFFFFFu);
}

// Chains walked over a table where unit 0 holds the directory's one-unit chain, as on a
// formatted store, so that a walk that follows a free link into unit 0 would end there.
struct ChainCase {
    const char* name;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> links;  // end mark written as ~0
    std::uint32_t first;
    bool whole;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;  // start, count
};

const ChainCase kChains[] = {
    {"EndsAtTheEndMark", {{5, 6}, {6, 7}, {7, ~0u}}, 5, true, {{5, 3}}},
    {"JumpsMakeRuns", {{5, 6}, {6, 9}, {9, ~0u}}, 5, true, {{5, 2}, {9, 1}}},
    {"AFreeLinkInsideBreaksIt", {{5, 6}, {6, 0}}, 5, false, {}},
    {"AFreeFirstUnitBreaksIt", {}, 3, false, {}},
    {"ALoopBreaksIt", {{5, 6}, {6, 5}}, 5, false, {}},
    {"ALinkPastTheUnitsBreaksIt", {{5, 60000}}, 5, false, {}},
};

TEST(FsBytes, ChainWalksStopAtAFreeLinkForEitherWidth) {
    for (const std::uint32_t capacity : {65536u, 4194304u}) {
        const Geometry g(*PlanFormat(capacity, 0));
        for (const ChainCase& c : kChains) {
            Bytes table(kSector, 0);
            SetLink(table, 0, g.params.LinkWidth, g.end_mark());
            for (const auto& [unit, next] : c.links)
                SetLink(table, unit, g.params.LinkWidth, next == ~0u ? g.end_mark() : next);
            Runs runs;
            const bool whole = WalkChain(table, g, c.first, runs);
            EXPECT_EQ(whole, c.whole) << c.name << " width " << g.params.LinkWidth;
            if (!c.whole) continue;
            std::vector<std::pair<std::uint32_t, std::uint32_t>> got;
            for (const UnitRun& r : runs) got.emplace_back(r.start, r.count);
            EXPECT_EQ(got, c.runs) << c.name << " width " << g.params.LinkWidth;
        }
    }
}

}  // namespace
}  // namespace wqx::reserved::fs
