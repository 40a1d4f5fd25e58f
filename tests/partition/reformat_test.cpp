// The re-format of one region: every other region is byte for byte what it was, the
// chosen region is an empty valid disk whose partition ends where its unit ends, and
// the layout and the password are unchanged. The odd capacity leaves remainders that
// are no multiple of 1,024 sectors, where the older controllers round the security
// region down.
#include <tuple>

#include "partition/default_password.h"
#include "tests/partition/partition_bench.h"

namespace wqx::partition_test {
namespace {

struct Sizing {
    const char* name;
    std::uint32_t capacity;
    std::uint32_t public_size, security_size, independent_size;
};

constexpr Sizing kEven{"even", 256 * 2048, 60 * 2048, 40 * 2048, 50 * 2048};
constexpr Sizing kOdd{"odd", 300001, 50 * 2048, 40 * 2048, 50 * 2048 + 7};

using Param = std::tuple<Model, int, int, Sizing>;  // profile, mode, region index, sizes

std::string Password(Model m) {
    if (!IsNewer(m)) return "";
    const auto p = partition::LoadDefaultPassword();
    return std::string(p.begin(), p.end());
}

class Reformat : public PartitionBench, public ::testing::WithParamInterface<Param> {
protected:
    // A region of the device: the letter that shows it and whether the security view must be open.
    struct Place {
        int index;
        char letter;
        bool security;
    };

    void show(const Place& p, Model m) {
        LoginSecurityDisk(p.security ? Password(m).c_str() : std::string(17, '\xFF').c_str(), p.letter);
    }

    // Puts a file into the unit's volume: mtools works on an exported copy, and the
    // sectors it changed go back through the host.
    void put_file(char letter, const std::string& data) {
        const auto before = scratch_ / "before.img";
        const auto after = scratch_ / "after.img";
        bench().export_unit(letter, before);
        CopySparse(before, after, 0);
        const auto in = scratch_ / "file.bin";
        std::ofstream(in, std::ios::binary) << data;
        const ToolOutcome put =
            RunTool("mcopy -o -i " + Quoted(after.string() + "@@16384") + " " + Quoted(in) + " ::/KEEP.BIN");
        ASSERT_EQ(put.status, 0) << put.output;
        // mtools only writes data, so whatever it changed lies in the copy's data runs.
        constexpr std::size_t kChunk = 64 * 512;
        for (const sim::ByteRange& range : sim::file_data_ranges(after)) {
            for (std::uint64_t at = range.offset / kChunk * kChunk; at < range.offset + range.length; at += kChunk) {
                const std::string b = ReadAt(after, at, kChunk);
                if (ReadAt(before, at, kChunk) == b) continue;
                ASSERT_TRUE(write_blocks(letter, static_cast<std::uint32_t>(at / 512),
                                         std::vector<std::uint8_t>(b.begin(), b.end())));
            }
        }
    }

    std::string image_of(const Place& p, Model m) {
        show(p, m);
        const auto image = scratch_ / "region.img";
        bench().export_unit(p.letter, image);
        return ReadFile(image);
    }

    // Sectors the MBR's one partition reaches: its first LBA plus its length.
    std::uint64_t partition_end(char letter) {
        const std::vector<std::uint8_t> mbr = read_blocks(letter, 0, 1);
        if (mbr.size() != 512) return 0;
        const auto le32 = [&](std::size_t at) {
            return std::uint32_t{mbr[at]} | std::uint32_t{mbr[at + 1]} << 8 | std::uint32_t{mbr[at + 2]} << 16 |
                   std::uint32_t{mbr[at + 3]} << 24;
        };
        return std::uint64_t{le32(454)} + le32(458);
    }

    std::string get_file(char letter, const char* name) {
        const auto image = scratch_ / "check.img";
        const auto out = scratch_ / "out.bin";
        std::filesystem::remove(out);
        bench().export_unit(letter, image);
        RunTool("mcopy -i " + Quoted(image.string() + "@@16384") + " ::/" + name + " " + Quoted(out));
        return ReadFile(out);
    }
};

TEST_P(Reformat, OnlyTheChosenRegionIsFormatted) {
    const auto [model, mode, chosen, sizing] = GetParam();
    const auto device = add(model, sizing.capacity);
    ASSERT_EQ(SetDiskCurrentMode(sizing.public_size, sizing.security_size, sizing.independent_size, 0, mode,
                                 device.letters.front().letter, WQX_NO_WINDOW),
              WQX_RESULT_SUCCESS);
    const auto plugged = bench().replug(device.id);
    const auto disks = disk_letters(plugged);
    std::vector<Place> places;
    if (mode == 3) places = {{0, disks[0], false}, {1, disks[1], false}, {2, disks[1], true}};
    if (mode == 1) places = {{1, disks[0], false}, {2, disks[0], true}};

    std::vector<std::string> before;
    for (const Place& p : places) {
        show(p, model);
        put_file(p.letter, TestData(50000, static_cast<char>('a' + p.index)));
        before.push_back(image_of(p, model));
    }
    show(places.front(), model);
    ASSERT_EQ(ReFormatPartition(plugged.letters.front().letter, chosen), WQX_RESULT_SUCCESS);
    const auto again = bench().replug(device.id);
    EXPECT_EQ(GetDiskCurrentMode(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, again.letters.back().letter),
              mode);

    for (std::size_t i = 0; i < places.size(); ++i) {
        const Place& p = places[i];
        SCOPED_TRACE("region " + std::to_string(p.index));
        show(p, model);
        if (p.index == chosen) {
            EXPECT_TRUE(get_file(p.letter, "KEEP.BIN").empty()) << "the old file is still there";
            EXPECT_EQ(partition_end(p.letter), unit_sectors(p.letter));
            ExpectValidDisk(p.letter, "re-formatted region");
        } else {
            EXPECT_TRUE(image_of(p, model) == before[i]) << "an other region changed";
        }
    }
}

std::vector<Param> Cases() {
    std::vector<Param> cases;
    for (const Model m : kAllModels) {
        for (const int index : {0, 1, 2}) cases.emplace_back(m, 3, index, kEven);
        for (const int index : {1, 2}) {
            cases.emplace_back(m, 1, index, kEven);
            cases.emplace_back(m, 1, index, kOdd);
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AllProfiles, Reformat, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Param>& p) {
                             return "m" + ModelName(std::get<0>(p.param)) + "_mode" +
                                    std::to_string(std::get<1>(p.param)) + "_region" +
                                    std::to_string(std::get<2>(p.param)) + "_" + std::get<3>(p.param).name;
                         });

}  // namespace
}  // namespace wqx::partition_test
