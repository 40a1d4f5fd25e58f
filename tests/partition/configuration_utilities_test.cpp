// FormatPublicDisk and SetPartitionSizes on the bench: what they format, what they
// leave, the records they write and their result codes.
#include "access/disk_frame.h"
#include "tests/partition/partition_bench.h"
#include "wqx/reserved.h"

namespace wqx::partition_test {
namespace {

constexpr std::uint64_t kCapacity = 256 * 2048;

class ConfigurationUtilities : public PartitionBench {
protected:
    // The CID and the WPRO block where the controller reads them: the CID's sector 0
    // (with the WPRO block as its sector 1 on family 9-15), the WPRO's last sector.
    std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>> records(const sim::BenchDevice& d) {
        // A copy of the state, so a result kept from before a call can be compared with one taken
        // after it.
        const sim::NvState nv = bench().controller(d.id).nv_state();
        // A 2,048-byte CID contributes its first 1,024 bytes, which takes in the WPRO block at
        // sector 1; other sizes contribute 512.
        const std::size_t cid_read = nv.cid.size() == 2048 ? 1024 : 512;
        // A 2,048-byte WPRO would be read from byte 1,536; one of 512 bytes or less is taken
        // whole, since the subtraction must not wrap below zero.
        const std::size_t wpro_from = nv.wpro.size() > 512 ? nv.wpro.size() - 512 : 0;
        return {{nv.cid.begin(), nv.cid.begin() + static_cast<std::ptrdiff_t>(cid_read)},
                {nv.wpro.begin() + static_cast<std::ptrdiff_t>(wpro_from), nv.wpro.end()}};
    }

    // Counts over the whole trace, so a test has to clear the trace before the call it measures.
    // Entries that carry a note are left out.
    int record_writes(const sim::BenchDevice& d) {
        int n = 0;
        for (const auto& e : bench().controller(d.id).trace())
            if (e.note.empty() && e.cdb[0] == 0xF1 && (e.cdb[1] == 0x10 || e.cdb[1] == 0x03)) ++n;
        return n;
    }

    bool reserved_written(const sim::BenchDevice& d) {
        for (const auto& e : bench().controller(d.id).trace())
            if (e.note.empty() && e.cdb[0] == 0xD4) return true;
        return false;
    }

    // Reads four bytes, lowest first, without a range check: at + 3 must lie inside the buffer.
    static std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
        return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
               std::uint32_t{b[at + 3]} << 24;
    }
};

// Older controller, no CD-ROM unit, 2,000,000 sectors with a reserved area of 2 units:
// the volume covers (0, 1,997,952) and the records come back as they were.
TEST_F(ConfigurationUtilities, PublicDiskOfAFlatOlderDevice) {
    const auto d = add(Model::Older, 2000000);
    ASSERT_EQ(SetDiskCurrentMode(0, 0, 0, 2048, WQX_MODE_PUBLIC_ONLY, d.letters.front().letter, WQX_NO_WINDOW),
              WQX_RESULT_SUCCESS);
    const char letter = bench().replug(d.id).letters.front().letter;
    const auto before = records(d);
    EXPECT_EQ(FormatPublicDisk(letter), 1);
    EXPECT_EQ(records(d), before);
    const auto mbr = read_blocks(letter, 0, 1);
    ASSERT_EQ(mbr.size(), 512u);
    // The first partition entry starts at byte 446, with its start sector at 454 and its sector
    // count at 458. Their sum is the partition's end, which must meet the end of the volume:
    // 2,000,000 - 2 * 1,024 = 1,997,952.
    EXPECT_EQ(le32(mbr, 454) + le32(mbr, 458), 1997952u);
}

TEST_F(ConfigurationUtilities, PublicDiskRefusedWhenARecordCannotBeRead) {
    const auto d = add(Model::Older, kCapacity);
    const char letter = d.letters.front().letter;
    bench().controller(d.id).clear_trace();
    bench().controller(d.id).add_fault({0xF0, 0x05, 0, 0});
    EXPECT_EQ(FormatPublicDisk(letter), 0);
    EXPECT_EQ(record_writes(d), 0);
    // The failed read must stop the call before its first write, to the records as well as to the
    // disk.
    EXPECT_TRUE(writes(d).empty());
    EXPECT_EQ(FormatPublicDisk('Z'), 0);
}

// A separate class, so that the tests on the base fixture run once while those here run for each
// model with the same helpers.
class PublicDisk : public ConfigurationUtilities, public ::testing::WithParamInterface<Model> {};

// Mode 3: the independent disk and the security partition keep their files, the
// public partition is an empty valid disk, and layout and password stay.
TEST_P(PublicDisk, OnlyThePublicPartitionIsFormatted) {
    const Model model = GetParam();
    const auto d = add(model, kCapacity);
    ASSERT_EQ(SetDiskCurrentMode(60 * 2048, 40 * 2048, 50 * 2048, 0, WQX_MODE_PUBLIC_PUBLIC_SECURITY,
                                 d.letters.front().letter, WQX_NO_WINDOW),
              WQX_RESULT_SUCCESS);
    const auto plugged = bench().replug(d.id);
    const auto disks = disk_letters(plugged);
    // The independent disk comes first and the public partition second; the indexes below rely on
    // that order.
    ASSERT_EQ(disks.size(), 2u);
    put_file(disks[0], "IND.BIN", TestData(30000, 'i'));
    put_file(disks[1], "PUB.BIN", TestData(30000, 'p'));
    const auto before = records(d);

    EXPECT_EQ(FormatPublicDisk(disks[1]), 1);
    EXPECT_EQ(records(d), before);
    // Letters are taken afresh after the re-plug, and the files are then looked up through them.
    const auto again = disk_letters(bench().replug(d.id));
    EXPECT_EQ(get_file(again[0], "IND.BIN"), TestData(30000, 'i'));
    EXPECT_EQ(get_file(again[1], "PUB.BIN"), "");
    ExpectValidDisk(again[1], "public partition");
    EXPECT_EQ(GetDiskCurrentMode(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, again[1]),
              WQX_MODE_PUBLIC_PUBLIC_SECURITY);
}

INSTANTIATE_TEST_SUITE_P(EveryProfile, PublicDisk, ::testing::ValuesIn(kAllModels),
                         [](const ::testing::TestParamInfo<Model>& p) { return "m" + ModelName(p.param); });

// N = 4,000,000, A = 100, B = 8, C = 0 on an older controller.
TEST_F(ConfigurationUtilities, PartitionSizesOfAnOlderDevice) {
    const auto d = add(Model::Older, 4000000);
    const char letter = d.letters.front().letter;
    EXPECT_EQ(SetPartitionSizes(100, 8, 0, letter), WQX_SETUP_DONE);
    const auto [cid, wpro] = records(d);
    EXPECT_EQ(cid[402], 1);
    EXPECT_EQ(cid[397] & 0x04, 0x04);
    EXPECT_EQ(cid[398], 0x00);
    EXPECT_EQ(cid[399], 0x08);
    EXPECT_EQ(wpro[480], 2);
    // Sizes are whole units of 1,024 sectors, high byte first. (4,000,000 - 100 * 1,024 - 8 *
    // 1,024) / 1,024 = 3,798.25, rounded down to 3,798, which is 0x0ED6.
    EXPECT_EQ(wpro[482], 0x0E);
    EXPECT_EQ(wpro[483], 0xD6);  // 3,798
    EXPECT_EQ(wpro[484], 0);
    EXPECT_EQ(wpro[485], 100);
    {
        // The inner block ends the frame's lifetime before the device is re-plugged.
        access::DiskFrame frame(letter);
        FSParameters p{};
        EXPECT_EQ(FSGetParameters(&frame.record(), &p), 1) << "the hidden file system was formatted";
        EXPECT_EQ(p.PhySize, 8u * 1024);
        EXPECT_EQ(p.HexAreaSize, 0u);
    }
    const auto plugged = bench().replug(d.id);
    ASSERT_EQ(plugged.letters.size(), 2u);
    EXPECT_EQ(plugged.letters[0].type, sim::UnitType::CdRom);
    // With the CD-ROM unit now present, the same sizes give a different result code. The call goes
    // through the disk's letter, the second one.
    EXPECT_EQ(SetPartitionSizes(100, 8, 0, plugged.letters[1].letter), WQX_SETUP_CDROM_KEPT);
}

struct SizesCase {
    const char* name;
    Model model;
    std::uint32_t cdrom, reserved, hex;
    int result;
};

TEST_F(ConfigurationUtilities, PartitionSizesResultsAndRefusals) {
    // The capacity is 524,288 sectors, or 512 units of 1,024. The refused rows ask for 400 + 200 =
    // 600 and for 600 units, so neither fits.
    const SizesCase cases[] = {
        {"older, reserved area with a hex area", Model::Older, 0, 8, 128, WQX_SETUP_DONE},
        {"newer, hex area", Model::M4190, 0, 8, 128, WQX_SETUP_DONE},
        {"newer, CD-ROM size", Model::M4190QT, 20, 8, 0, WQX_SETUP_DONE},
        {"older, too large", Model::Older, 400, 200, 0, 0},
        {"newer, too large", Model::M4187, 600, 0, 0, 0},
    };
    for (const SizesCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto d = add(c.model, kCapacity);
        const char letter = d.letters.front().letter;
        if (IsNewer(c.model) && c.result != 0) {
            // The newer controllers keep the reserved size the mode change stores.
            ASSERT_EQ(SetDiskCurrentMode(0, 0, 0, c.reserved * 1024, WQX_MODE_PUBLIC_ONLY, letter, WQX_NO_WINDOW),
                      WQX_RESULT_SUCCESS);
        }
        // Drops what the mode change above has traced, so that the checks for a refusal see the
        // writes of SetPartitionSizes alone.
        bench().controller(d.id).clear_trace();
        EXPECT_EQ(SetPartitionSizes(c.cdrom, c.reserved, c.hex, letter), c.result);
        if (c.result == 0) {
            EXPECT_EQ(record_writes(d), 0);
            EXPECT_FALSE(reserved_written(d)) << "no file system is formatted";
            continue;
        }
        access::DiskFrame frame(letter);
        std::uint32_t first = 0, last = 0;
        EXPECT_EQ(FSGetHexArea(&frame.record(), &first, &last), 1);
        // Both ends are inclusive, so 128 means last = first + 127. Without a hex area the formula
        // is bypassed, because two zeros would count as 1.
        EXPECT_EQ(c.hex == 0 ? 0 : last - first + 1, c.hex);
    }
    EXPECT_EQ(SetPartitionSizes(0, 8, 0, 'Z'), 0);
}

}  // namespace
}  // namespace wqx::partition_test
