// The volume utilities on the bench: erase, the labelled format, the public and
// security format, the security partition set-up, the public disk's format and the
// partition sizes, each judged from outside (the exported units, fsck.fat, mtools).
#include <fcntl.h>
#include <unistd.h>

#include "partition/volume_utilities.h"
#include "tests/partition/partition_bench.h"
#include "wqx/access.h"
#include "wqx/identity.h"

namespace wqx::partition_test {
namespace {

constexpr std::uint64_t kCapacity = 128 * 2048;
constexpr std::uint32_t kSecurity = 32 * 2048;

class VolumeUtilities : public PartitionBench {
protected:
    // True when the exported unit holds no byte but zeros: the export leaves zero runs
    // as holes, so a zero unit is a file without data.
    bool unit_is_zero(char letter) {
        const auto image = scratch_ / "zero.img";
        bench().export_unit(letter, image);
        const int fd = ::open(image.c_str(), O_RDONLY);
        const off_t data = ::lseek(fd, 0, SEEK_DATA);
        ::close(fd);
        return data < 0;
    }

    void clear_trace(const sim::BenchDevice& d) { bench().controller(d.id).clear_trace(); }

    void expect_label(char letter, const std::string& shown) {
        const auto image = scratch_ / "label.img";
        bench().export_unit(letter, image);
        const ToolOutcome label = RunTool("mlabel -s -i " + Quoted(image.string() + "@@16384") + " ::");
        EXPECT_EQ(label.output, " Volume label is " + shown + "\n");
    }
};

TEST_F(VolumeUtilities, EraseZeroesEverySectorInPiecesOf128) {
    const auto d = add(Model::Older, 301);  // last LBA 300
    const char letter = d.letters.front().letter;
    ASSERT_TRUE(write_blocks(letter, 0, std::vector<std::uint8_t>(512, 0xAB)));
    ASSERT_TRUE(write_blocks(letter, 300, std::vector<std::uint8_t>(512, 0xCD)));
    clear_trace(d);
    std::vector<std::uint64_t> told;
    EXPECT_EQ(partition::EraseUnit(letter,
                                   [&](std::uint64_t done, std::uint64_t total) {
                                       EXPECT_EQ(total, 301u);
                                       told.push_back(done);
                                   }),
              1);
    using W = std::pair<std::uint32_t, std::uint32_t>;
    EXPECT_EQ(writes(d), (std::vector<W>{{0, 128}, {128, 128}, {256, 45}}));
    EXPECT_EQ(told, (std::vector<std::uint64_t>{128, 256, 301}));
    EXPECT_TRUE(unit_is_zero(letter));
}

TEST_F(VolumeUtilities, EraseStopsAtTheFirstRefusedPiece) {
    const auto d = add(Model::M4190, kCapacity);
    const char letter = d.letters.front().letter;
    ASSERT_TRUE(write_blocks(letter, 0, std::vector<std::uint8_t>(512, 0xAB)));
    ASSERT_TRUE(write_blocks(letter, 300, std::vector<std::uint8_t>(512, 0xCD)));
    clear_trace(d);
    bench().controller(d.id).add_fault({0x2A, std::nullopt, 2, 1});
    EXPECT_EQ(EraseUnit(letter), 0);
    EXPECT_EQ(writes(d).size(), 3u) << "nothing after the refused piece";
    EXPECT_EQ(read_blocks(letter, 0, 1), std::vector<std::uint8_t>(512, 0));
    EXPECT_EQ(read_blocks(letter, 300, 1), std::vector<std::uint8_t>(512, 0xCD));
    EXPECT_EQ(EraseUnit('Z'), 0);
}

struct LabelCase {
    const char* name;
    std::uint64_t sectors;
    const char* label;
    const char* shown;  // nullptr: refused, nothing written
};

TEST_F(VolumeUtilities, LabelledVolumesPassTheValidatorsAndBadLabelsAreRefused) {
    const LabelCase cases[] = {
        {"FAT16", 64 * 2048, "backup 01", "BACKUP 01  "},
        {"FAT12", 8 * 2048, "A-B_C", "A-B_C      "},
        {"too long", 64 * 2048, "TWELVE CHARS", nullptr},
        {"not a FAT character", 64 * 2048, "A*B", nullptr},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto d = add(Model::M4190, c.sectors);
        const char letter = d.letters.front().letter;
        clear_trace(d);
        if (c.shown == nullptr) {
            EXPECT_EQ(FormatVolumeWithLabel(letter, c.label), 0);
            EXPECT_TRUE(writes(d).empty());
            continue;
        }
        EXPECT_EQ(FormatVolumeWithLabel(letter, c.label), 1);
        ExpectValidDisk(letter, "labelled");
        expect_label(letter, c.shown);
    }
}

// 1 GiB: one FAT16 partition from sector 32, the label in its boot sector and as the
// root's first entry.
TEST_F(VolumeUtilities, LabelOnAOneGigabyteUnit) {
    const auto d = add(Model::Older, 1024 * 2048);
    const char letter = d.letters.front().letter;
    ASSERT_EQ(FormatVolumeWithLabel(letter, "DATA"), 1);
    const auto mbr = read_blocks(letter, 0, 1);
    const auto boot = read_blocks(letter, 32, 1);
    ASSERT_EQ(boot.size(), 512u);
    EXPECT_EQ(mbr[450], 0x06);
    EXPECT_EQ(mbr[454], 32);
    EXPECT_EQ(std::string(boot.begin() + 43, boot.begin() + 62), "DATA       FAT16   ");
    expect_label(letter, "DATA       ");
}

TEST_F(VolumeUtilities, WithoutPasswordOnePassAndNoLogin) {
    const auto d = add(Model::Older, kCapacity);
    const char letter = d.letters.front().letter;
    clear_trace(d);
    EXPECT_EQ(FormatPublicAndSecurity(letter), 1);
    for (const auto& e : bench().controller(d.id).trace())
        EXPECT_FALSE(e.note.empty() && e.cdb[0] == 0xF1 && e.cdb[1] == 0x11) << "no login";
    EXPECT_EQ(writes(d).front(), (std::pair<std::uint32_t, std::uint32_t>{0, 32}));
    ExpectValidDisk(letter, "one pass");
    EXPECT_EQ(FormatPublicAndSecurity('Z'), 0);
}

class SecurityPartition : public VolumeUtilities, public ::testing::WithParamInterface<Model> {};

// Both views are fresh volumes of the sizes asked, the password opens the security
// view; size 0 takes it all back.
TEST_P(SecurityPartition, SplitsTheUnitAndFormatsBothViews) {
    const auto d = add(GetParam(), kCapacity);
    const char letter = d.letters.front().letter;
    EXPECT_EQ(CreateSecurityPartition(kSecurity, "secret", letter), WQX_SETUP_DONE);
    const auto plugged = bench().replug(d.id);
    ASSERT_EQ(plugged.letters.size(), 1u);
    const char unit = plugged.letters.front().letter;
    EXPECT_EQ(unit_sectors(unit), kCapacity - kSecurity);
    ExpectValidDisk(unit, "public view");
    EXPECT_NE(LoginSecurityDisk("secret", unit), 0);
    EXPECT_EQ(unit_sectors(unit), kSecurity);
    ExpectValidDisk(unit, "security view");

    EXPECT_EQ(CreateSecurityPartition(0, "", unit), WQX_SETUP_DONE);
    const auto flat = bench().replug(d.id);
    const char again = flat.letters.front().letter;
    EXPECT_EQ(IsPasswordSet(again), 0);
    EXPECT_EQ(unit_sectors(again), kCapacity);
    ExpectValidDisk(again, "after the security partition was removed");
}

// A refused set-up writes nothing at all: no record, no sector, no restart.
TEST_P(SecurityPartition, RefusedSizesAndPasswordsWriteNothing) {
    const auto d = add(GetParam(), kCapacity);
    const char letter = d.letters.front().letter;
    const auto record_writes = [&] {
        int n = 0;
        for (const auto& e : bench().controller(d.id).trace())
            if (e.note.empty() && e.cdb[0] == 0xF1 && (e.cdb[1] == 0x10 || e.cdb[1] == 0x03)) ++n;
        return n;
    };
    const struct {
        const char* name;
        std::uint32_t size;
        const char* password;
    } cases[] = {
        {"larger than the device", kCapacity + 2048, "secret"},
        {"the whole device", kCapacity, "secret"},
        {"one sector (no whole unit of 1,024)", 1, "secret"},
        {"an empty password", kSecurity, ""},
        {"a password the field cannot hold", kSecurity, "fifteen-bytes!!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear_trace(d);
        EXPECT_EQ(CreateSecurityPartition(c.size, c.password, letter), 0);
        EXPECT_EQ(record_writes(), 0);
        EXPECT_TRUE(writes(d).empty());
        EXPECT_EQ(IsPasswordSet(letter), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryProfile, SecurityPartition, ::testing::ValuesIn(kAllModels),
                         [](const ::testing::TestParamInfo<Model>& p) { return "m" + ModelName(p.param); });

// The utilities that write a disk refuse a CD-ROM unit before anything is sent to it.
TEST_F(VolumeUtilities, ACdromUnitIsRefusedWithNothingWritten) {
    sim::AddOptions options;
    options.model = Model::M4190;
    const auto d = add_cdrom_device(64 * 2048, options);
    const char cdrom = d.letters.front().letter;
    ASSERT_EQ(d.letters.front().type, sim::UnitType::CdRom);
    EXPECT_EQ(EraseUnit(cdrom), 0);
    EXPECT_EQ(FormatPublicAndSecurity(cdrom), 0);
    EXPECT_EQ(CreateSecurityPartition(16 * 2048, "secret", cdrom), 0);
    EXPECT_EQ(FormatLabelledVolumeFat32Direct(cdrom, ""), WQX_UNIT_CDROM);
    for (const auto& e : bench().controller(d.id).trace()) {
        if (!e.note.empty()) continue;
        EXPECT_NE(e.cdb[0], 0x2A) << "a sector was written";
        EXPECT_NE(e.cdb[0], 0xF1) << "a record was written";
    }
}

}  // namespace
}  // namespace wqx::partition_test
