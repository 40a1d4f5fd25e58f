// The zone table as bytes: entries, walks over device bytes, placement and compaction.
#include <gtest/gtest.h>

#include <functional>

#include "reserved/zone_table.h"

namespace wqx::reserved::zone {
namespace {

// A table of entries (name, size, first sector) in order, as adds leave it.
Bytes TableOf(std::initializer_list<std::tuple<const char*, std::uint32_t, std::uint32_t>> files) {
    // Entries go in back to back from byte 0, followed at once by the marker 0xFF 0xFE, with zeros
    // to the end of the 7,680 bytes. One entry named a.bin takes 24 bytes, so the marker lands at
    // 24 and 25. Bounds are not checked here: entries and marker must fit.
    Bytes t(15 * 512, 0);
    std::size_t at = 0;
    for (const auto& [name, size, first] : files) {
        const Bytes e = BuildEntry(name, size, first);
        std::copy(e.begin(), e.end(), t.begin() + static_cast<std::ptrdiff_t>(at));
        at += e.size();
    }
    t[at] = 0xFF;
    t[at + 1] = 0xFE;
    return t;
}

Header Area(std::uint32_t capacity = 2048) { return NewHeader(capacity, 0); }

// A gtest ASSERT cannot be used in a function that returns a value, so a failed parse records a
// failure and the caller carries on with an empty table.
Table Parsed(const Bytes& t, const Header& h = Area()) {
    std::optional<Table> table = ParseTable(t, h);
    EXPECT_TRUE(table.has_value());
    return table.value_or(Table{});
}

TEST(ZoneBytes, AnEntryHasTheFormatsFields) {
    const Bytes e = BuildEntry("a.bin", 1000, 16);
    // An entry is 19 bytes plus its name. Byte 2 holds the whole length (0x18 is 24) and byte 3
    // the name length. After the name come the size width 4, the big-endian size, the first
    // sector, a zero byte, the last sector and a closing zero. 1,000 bytes need two sectors, so a
    // run from 16 ends at 17 (0x11).
    const Bytes expected{0xFF, 0x00, 0x18, 0x05, 'a',  '.',  'b',  'i',  'n',  0x04, 0x00, 0x00,
                         0x03, 0xE8, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x11, 0x00};
    EXPECT_EQ(e, expected);
    // The length field is one byte: 236 + 19 gives 255, and one more character would need 256,
    // which yields an empty result.
    EXPECT_EQ(BuildEntry(std::string(236, 'n'), 1, 16).size(), 255u);
    EXPECT_TRUE(BuildEntry(std::string(237, 'n'), 1, 16).empty());
    // An empty file keeps one sector.
    const Table t = Parsed(TableOf({{"e", 0, 16}}));
    EXPECT_EQ(t.entries.at(0).first, 16u);
    EXPECT_EQ(t.entries.at(0).last, 16u);
}

TEST(ZoneBytes, HeaderKeepsTheTailOutOfTheDataRegion) {
    EXPECT_EQ(NewHeader(2048, 100).data_last, 1947u);
    EXPECT_EQ(NewHeader(2048, 100).tail, 100u);
    // A tail this long would put the last data sector at 15, below the first one at 16, so the
    // tail is dropped and the data region keeps everything up to 2047.
    EXPECT_EQ(NewHeader(2048, 2048 - 16).data_last, 2047u);
    EXPECT_EQ(NewHeader(2048, 2048 - 16).tail, 0u);
    const Header h = ParseHeader(BuildHeader(NewHeader(4096, 7)));
    EXPECT_EQ(h.total, 4096u);
    EXPECT_EQ(h.table_first, 1u);
    EXPECT_EQ(h.table_last, 15u);
    EXPECT_EQ(h.data_first, 16u);
    EXPECT_EQ(h.data_last, 4088u);
    EXPECT_EQ(h.tail, 7u);
}

TEST(ZoneBytes, WalksStepOverStrayBytesAndStopAtTheMarker) {
    Bytes t = TableOf({{"ab", 10, 16}, {"c", 10, 18}});
    // A stray byte between the entries and junk after the marker are not entries.
    t.insert(t.begin() + 21, 0x17);
    // The insert at 21, right after the 21-byte entry for "ab", made the table one byte too long;
    // this cuts it back to its 15 sectors.
    t.resize(15 * 512);
    t[t.size() - 30] = 0xFF;
    const Table table = Parsed(t);
    ASSERT_EQ(table.entries.size(), 2u);
    EXPECT_EQ(table.entries[1].name, "c");
    char names[8] = {};
    EXPECT_EQ(ListNames(table, sizeof names, names), 5u);
    EXPECT_EQ(std::string(names, 5), std::string("ab\0c\0", 5));
}

struct CorruptCase {
    const char* name;
    std::function<void(Bytes&)> damage;
};

// gtest finds this overload by argument type and prints the case name instead of the raw bytes of
// the struct.
void PrintTo(const CorruptCase& c, std::ostream* os) { *os << c.name; }

class ZoneCorruptTables : public ::testing::TestWithParam<CorruptCase> {};

TEST_P(ZoneCorruptTables, AreRefused) {
    Bytes t = TableOf({{"a", 600, 16}, {"b", 10, 20}});
    GetParam().damage(t);
    EXPECT_FALSE(ParseTable(t, Area()).has_value());
}

// In the base table "a" is at byte 0, "b" at 20 and the marker at 40. With one-letter names the
// size width is at byte 5 of an entry and the last sector at 15. Cutting to 22 bytes ends the
// table just before b's length byte. A last sector of 16 leaves "a" one sector, though its 600
// bytes need two.
const CorruptCase kCorrupt[] = {
    {"NoEndMarker", [](Bytes& t) { std::fill(t.begin() + 40, t.end(), std::uint8_t{0}); }},
    {"EntryLengthZero", [](Bytes& t) { t[2] = 0; }},
    {"EntryLengthPastTheTable", [](Bytes& t) { t.resize(22); }},
    {"SizeFieldWiderThanFourBytes", [](Bytes& t) { t[5] = 9; }},
    {"RunPastTheDataRegion", [](Bytes& t) { PutBe32(t.data() + 20 + 15, 5000); }},
    {"RunTooShortForItsSize", [](Bytes& t) { PutBe32(t.data() + 15, 16); }},
    {"RunsOutOfOrder", [](Bytes& t) { PutBe32(t.data() + 20 + 9, 16); }},
};

INSTANTIATE_TEST_SUITE_P(Cases, ZoneCorruptTables, ::testing::ValuesIn(kCorrupt),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ZoneBytes, HeadersOutsideTheAreaAreRefused) {
    EXPECT_TRUE(HeaderFits(NewHeader(2048, 0), 2048));
    Header h = NewHeader(2048, 0);
    h.data_last = 2048;
    EXPECT_FALSE(HeaderFits(h, 2048));
    h = NewHeader(2048, 0);
    h.total = 4096;
    EXPECT_FALSE(HeaderFits(h, 2048));
    h = NewHeader(2048, 0);
    h.table_last = 4000;
    EXPECT_FALSE(HeaderFits(h, 2048));
    EXPECT_FALSE(HeaderFits(Header{}, 2048));
}

struct PlaceCase {
    const char* name;
    Bytes table;
    std::uint32_t size;
    bool fits;
    std::uint32_t first;
    bool compaction_helps;
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class ZonePlacement : public ::testing::TestWithParam<PlaceCase> {};

// With "b" at 18, sectors 16 and 17 are free in front of it: a 512-byte file passes them over and
// lands at 19, while 100 bytes go to 17. With "a" at 20 and "b" at 40 the gaps are 4, 19 and 23
// sectors, 46 together, so 40 sectors fit only after compaction.
TEST_P(ZonePlacement, FirstFitWithTheFormatsGapRules) {
    const PlaceCase& c = GetParam();
    const Placement p = PlaceFile(Parsed(c.table, Area(64)), Area(64), c.size);
    EXPECT_EQ(p.fits, c.fits);
    // Cases that do not fit carry 0 as a filler, so the first sector is compared only for those
    // that do.
    if (c.fits) {
        EXPECT_EQ(p.first, c.first);
    }
    EXPECT_EQ(p.compaction_helps, c.compaction_helps);
}

// Area(64): data sectors 16 to 63.
const PlaceCase kPlaces[] = {
    {"EmptyTableStartsAtTheFirstDataSector", TableOf({}), 1000, true, 16, false},
    {"SecondFileAfterTheFirst", TableOf({{"a.bin", 1000, 16}}), 512, true, 18, false},
    {"GapMustHoldMoreThanTheFile", TableOf({{"b", 512, 18}}), 512, true, 19, false},
    {"GapBeforeTheFirstFileStartsOneLater", TableOf({{"b", 512, 18}}), 100, true, 17, false},
    {"TheLastGapMayBeExactlyFull", TableOf({{"a", 512, 16}}), 47 * 512, true, 17, false},
    {"OnlyTheGapsTogetherHoldIt", TableOf({{"a", 512, 20}, {"b", 512, 40}}), 40 * 512, false, 0, true},
    {"NothingHoldsIt", TableOf({{"a", 512 * 40, 16}}), 20 * 512, false, 0, false},
    {"AnEmptyFileNeedsASector", TableOf({{"a", 48 * 512, 16}}), 0, false, 0, false},
};

// The array must be defined above this line: its tables are built at start-up in order of
// definition, and ValuesIn copies them.
INSTANTIATE_TEST_SUITE_P(Cases, ZonePlacement, ::testing::ValuesIn(kPlaces),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ZoneBytes, CompactionClosesGapsAsTheFormatCountsThem) {
    const Header h = Area(64);
    const std::vector<Move> moves = PlanCompaction(Parsed(TableOf({{"a", 5120, 20}, {"b", 5120, 40}}), h), h);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].to, 16u);
    EXPECT_EQ(moves[1].to, 26u);
    // Here "a" runs from 17 to 29. The single free sector in front of it is left alone, so only
    // "b" moves, to 30.
    const std::vector<Move> later = PlanCompaction(Parsed(TableOf({{"a", 13 * 512, 17}, {"b", 5120, 40}}), h), h);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].index, 1u);
    EXPECT_EQ(later[0].to, 30u);

    Bytes t = TableOf({{"a", 5120, 20}});
    // Only the table bytes change here: both ends of the run are rewritten, so ten sectors from 16
    // end at 25.
    ApplyMove(t, Parsed(t, h).entries[0], 16);
    EXPECT_EQ(Parsed(t, h).entries[0].first, 16u);
    EXPECT_EQ(Parsed(t, h).entries[0].last, 25u);
}

// An empty file whose last sector is first - 1 (a run of no sectors) is part of a sane
// table: the files around it stay reachable, a new file fits beside it, and it goes.
TEST(ZoneBytes, AnEmptyRunBeforeItsFirstSectorIsAccepted) {
    Bytes t = TableOf({{"a", 512, 16}, {"e", 0, 20}, {"c", 512, 20}});
    const std::optional<Table> walked = WalkTable(t);  // "e" overlaps "c" until patched
    ASSERT_TRUE(walked.has_value());
    PutBe32(t.data() + walked->entries[1].offset + 14 + 1, 19);  // "e": last = first - 1
    const Table parsed = Parsed(t);
    ASSERT_EQ(parsed.entries.size(), 3u);
    EXPECT_EQ(parsed.entries[1].last, 19u);
    const Placement p = PlaceFile(parsed, Area(), 1024);
    ASSERT_TRUE(p.fits);
    EXPECT_EQ(p.first, 17u);  // the gap between "a" and "e"
    const std::optional<Bytes> removed = RemoveEntry(t, parsed, parsed.entries[1], Area());
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(*removed, TableOf({{"a", 512, 16}, {"c", 512, 20}}));
}

TEST(ZoneBytes, InsertAndRemoveKeepTheTablePacked) {
    const Bytes t = TableOf({{"a", 10, 16}, {"c", 10, 18}});
    const Table parsed = Parsed(t);
    const std::optional<Bytes> inserted = InsertEntry(t, parsed, parsed.entries[1].offset, BuildEntry("b", 10, 17));
    ASSERT_TRUE(inserted.has_value());
    EXPECT_EQ(*inserted, TableOf({{"a", 10, 16}, {"b", 10, 17}, {"c", 10, 18}}));
    const Table three = Parsed(*inserted);
    EXPECT_EQ(RemoveEntry(*inserted, three, three.entries[1], Area()), t);

    // A stray 0xFF before the entry and a 0x00 after it would join into an entry start
    // that runs past the table: the removal is refused rather than written.
    Bytes stray(15 * 512, 0);
    const Bytes a = BuildEntry("a", 10, 16);
    stray[0] = 0xFF;
    std::copy(a.begin(), a.end(), stray.begin() + 1);
    stray[a.size() + 2] = 0xFF;
    stray[a.size() + 3] = 0xFE;
    const Table one = Parsed(stray);
    ASSERT_EQ(one.entries.size(), 1u);
    EXPECT_FALSE(RemoveEntry(stray, one, one.entries[0], Area()).has_value());

    // A table area with no room for the entry refuses it.
    Bytes small(64, 0);
    small[0] = 0xFF;
    small[1] = 0xFE;
    const Table empty = Parsed(small);
    EXPECT_TRUE(InsertEntry(small, empty, 0, BuildEntry(std::string(40, 'x'), 1, 16)).has_value());
    EXPECT_FALSE(InsertEntry(small, empty, 0, BuildEntry(std::string(44, 'x'), 1, 16)).has_value());
}

}  // namespace
}  // namespace wqx::reserved::zone
