// The re-format of one region: a file put into every other region beforehand is still
// there afterwards, the chosen region is an empty valid disk, and the layout and the
// password are unchanged.
#include <tuple>

#include "partition/default_password.h"
#include "tests/partition/partition_bench.h"

namespace wqx::partition_test {
namespace {

constexpr std::uint64_t kCapacity = 256 * 2048;

using Param = std::tuple<Model, int, int>;  // profile, mode, region index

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
        const ToolOutcome put = RunTool("mcopy -o -i " + Quoted(after.string() + "@@16384") + " " + Quoted(in) +
                                        " ::/KEEP.BIN");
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
    const auto [model, mode, chosen] = GetParam();
    const auto device = add(model, kCapacity);
    ASSERT_EQ(SetDiskCurrentMode(60 * 2048, 40 * 2048, 50 * 2048, 0, mode, device.letters.front().letter,
                                 WQX_NO_WINDOW),
              WQX_RESULT_SUCCESS);
    const auto plugged = bench().replug(device.id);
    const auto disks = disk_letters(plugged);
    std::vector<Place> places;
    if (mode == 3) places = {{0, disks[0], false}, {1, disks[1], false}, {2, disks[1], true}};
    if (mode == 1) places = {{1, disks[0], false}, {2, disks[0], true}};

    for (const Place& p : places) {
        show(p, model);
        put_file(p.letter, TestData(50000, static_cast<char>('a' + p.index)));
    }
    show(places.front(), model);
    ASSERT_EQ(ReFormatPartition(plugged.letters.front().letter, chosen), WQX_RESULT_SUCCESS);
    const auto again = bench().replug(device.id);
    EXPECT_EQ(GetDiskCurrentMode(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, again.letters.back().letter),
              mode);

    for (const Place& p : places) {
        SCOPED_TRACE("region " + std::to_string(p.index));
        show(p, model);
        if (p.index == chosen) {
            EXPECT_EQ(get_file(p.letter, "KEEP.BIN"), "");
            ExpectValidDisk(p.letter, "re-formatted region");
        } else {
            EXPECT_EQ(get_file(p.letter, "KEEP.BIN"), TestData(50000, static_cast<char>('a' + p.index)));
        }
    }
}

std::vector<Param> Cases() {
    std::vector<Param> cases;
    for (const Model m : kAllModels) {
        for (const int index : {0, 1, 2}) cases.emplace_back(m, 3, index);
        for (const int index : {1, 2}) cases.emplace_back(m, 1, index);
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AllProfiles, Reformat, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Param>& p) {
                             return "m" + ModelName(std::get<0>(p.param)) + "_mode" +
                                    std::to_string(std::get<1>(p.param)) + "_region" +
                                    std::to_string(std::get<2>(p.param));
                         });

}  // namespace
}  // namespace wqx::partition_test
