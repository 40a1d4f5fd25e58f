// Formats runs of many lengths into sparse files and lets other systems' tools judge
// the result: fsck.fat checks the volume, sfdisk reads the MBR, mtools reads the
// volume through the MBR's partition offset and copies a file in and out.
#include <gtest/gtest.h>

#include "support/host_files.h"
#include "support/run_command.h"
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "image_file.h"
#include "partition/fat_writer.h"

namespace wqx::partition {
namespace {

using testing::ImageFile;
using testing::MirrorIo;
using testing::TempDir;

constexpr std::uint32_t kT = 32;

using Outcome = testsupport::ToolOutcome;
using testsupport::Quoted;
using testsupport::RunTool;

std::string ReadFile(const std::filesystem::path& p) { return testsupport::ReadHostText(p); }

void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// A clean check: status 0 and no warning (fsck.fat warns, but passes, about a FAT32
// volume with too few clusters).
void ExpectCleanFsck(const std::filesystem::path& partition, const char* when) {
    const Outcome fsck = RunTool("fsck.fat -n " + Quoted(partition));
    EXPECT_EQ(fsck.status, 0) << when << ":\n" << fsck.output;
    EXPECT_EQ(fsck.output.find("arning"), std::string::npos) << when << ":\n" << fsck.output;
}

void ExpectOneActivePartition(const std::filesystem::path& image, const FatLayout& l) {
    const Outcome sfdisk = RunTool("sfdisk --json " + Quoted(image));
    ASSERT_EQ(sfdisk.status, 0) << sfdisk.output;
    const auto table = nlohmann::json::parse(sfdisk.output.substr(sfdisk.output.find('{')))["partitiontable"];
    EXPECT_EQ(table["label"], "dos");
    EXPECT_EQ(table["id"], l.type == FatType::Fat32 ? "0x24092408" : "0x0d0c0b0a");
    ASSERT_EQ(table["partitions"].size(), 1U) << sfdisk.output;
    const auto& p = table["partitions"][0];
    EXPECT_EQ(p["start"], kT);
    EXPECT_EQ(p["size"], l.partition_length);
    char type[4];
    std::snprintf(type, sizeof type, "%x", l.mbr.type);
    EXPECT_EQ(p["type"], type);
    EXPECT_EQ(p.value("bootable", false), true);
}

// Copies a file into the volume and back out; `image` may carry an "@@offset".
void ExpectFileRoundTrip(const std::string& image, const std::filesystem::path& dir, std::size_t size) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>('A' + (i * 7 + i / 512) % 26);
    const auto in = dir / "in.bin";
    const auto out = dir / "out.bin";
    std::filesystem::remove(out);
    WriteFile(in, data);
    const Outcome put = RunTool("mcopy -o -i " + image + " " + Quoted(in) + " ::/DATA.BIN");
    ASSERT_EQ(put.status, 0) << put.output;
    const Outcome get = RunTool("mcopy -i " + image + " ::/DATA.BIN " + Quoted(out));
    ASSERT_EQ(get.status, 0) << get.output;
    EXPECT_EQ(ReadFile(out), data);
}

// Formats the run into a whole-run image and a partition-only image (fsck.fat has
// no offset); the layout is given back.
FatLayout FormatImages(const TempDir& dir, std::uint32_t n, const char* label) {
    const auto layout = ComputeFatLayout(0, n, kT, label);
    if (!layout) throw std::runtime_error("no layout");
    ImageFile run(dir.path() / "run.img", n);
    ImageFile partition(dir.path() / "partition.img", layout->partition_length, kT);
    MirrorIo both(run, partition);
    if (FormatRun(both, 0, n, kT, label) != 1) throw std::runtime_error("format failed");
    return *layout;
}

std::string ThroughMbr(const TempDir& dir) {
    return Quoted((dir.path() / "run.img").string() + "@@" + std::to_string(kT * kSectorSize));
}

// Half the volume, at most 100,000 bytes: several clusters wherever there are several.
std::size_t FileSizeFor(const FatLayout& l) {
    const std::uint64_t capacity = std::uint64_t{l.cluster_count} * l.sectors_per_cluster * kSectorSize;
    return static_cast<std::size_t>(std::min<std::uint64_t>(100000, capacity / 2));
}

struct SweepCase {
    const char* name;
    std::uint32_t n;
};

void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.name << " N=" << c.n; }

class ExternalValidators : public ::testing::TestWithParam<SweepCase> {};

TEST_P(ExternalValidators, AcceptTheFormattedRun) {
    const TempDir dir("wqx-format");
    const FatLayout layout = FormatImages(dir, GetParam().n, "");
    const auto partition = dir.path() / "partition.img";
    ExpectCleanFsck(partition, "fresh");
    ExpectOneActivePartition(dir.path() / "run.img", layout);

    const Outcome info = RunTool("minfo -i " + ThroughMbr(dir) + " ::");
    EXPECT_EQ(info.status, 0) << info.output;
    ExpectFileRoundTrip(ThroughMbr(dir), dir.path(), FileSizeFor(layout));
    ExpectFileRoundTrip(Quoted(partition), dir.path(), FileSizeFor(layout));
    ExpectCleanFsck(partition, "after a file was copied in");
}

INSTANTIATE_TEST_SUITE_P(
    Sweep, ExternalValidators,
    ::testing::Values(SweepCase{"FAT12 one cluster", 73}, SweepCase{"FAT12 tiny", 100},
                      SweepCase{"FAT12 2 per cluster", 4200}, SweepCase{"FAT12", 20000},
                      SweepCase{"FAT12 largest", 32712}, SweepCase{"FAT16 smallest", 32713},
                      SweepCase{"FAT16 R 6", 33032}, SweepCase{"FAT16 R 4", 33312}, SweepCase{"FAT16 R 2", 33568},
                      SweepCase{"FAT16 16-bit total", 65567}, SweepCase{"FAT16 32-bit total", 65568},
                      SweepCase{"FAT16 last at 2 per cluster", 131103}, SweepCase{"FAT16 4 per cluster", 131104},
                      SweepCase{"FAT16 8 per cluster", 262176}, SweepCase{"FAT16 16 per cluster", 524320},
                      SweepCase{"FAT16 32 per cluster", 1048608}, SweepCase{"FAT16 64 per cluster", 2097184},
                      SweepCase{"FAT16 last at base R", 4194183}, SweepCase{"FAT16 R grows, first", 4194184},
                      SweepCase{"FAT16 R grows", 4194250}, SweepCase{"FAT16 2 GiB", 4194304},
                      SweepCase{"FAT32 32 per cluster, first", 4194305}, SweepCase{"FAT32 32 per cluster", 4194500},
                      SweepCase{"FAT32 32 per cluster, last", 4194687},
                      SweepCase{"FAT32 64 per cluster, first", 4194688}, SweepCase{"FAT32 F grows, first", 4195328},
                      SweepCase{"FAT32 F grows, last", 4195423}, SweepCase{"FAT32 sizing alternates", 4195424},
                      SweepCase{"FAT32 sizing alternates, last", 4195425},
                      SweepCase{"FAT32 base layout again", 4195426}, SweepCase{"FAT32 R 38", 8000000},
                      SweepCase{"FAT32 R 36", 8006000}, SweepCase{"FAT32 R 34", 8014000},
                      SweepCase{"FAT32 R 32", 8023000}, SweepCase{"FAT32 F grows", 8194032},
                      SweepCase{"FAT32 32 GiB", 67108864}, SweepCase{"FAT32 64 GiB", 134217728}));

// A labelled volume carries its label as other systems store it: fsck.fat passes it
// without a word, and mlabel reads the label in the same form from the root entry and
// from the boot sector.
class LabelledVolume : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(LabelledVolume, OtherSystemsReadTheLabel) {
    const TempDir dir("wqx-label");
    const FatLayout layout = FormatImages(dir, GetParam(), "Data 1");
    ExpectCleanFsck(dir.path() / "partition.img", "labelled");
    const Outcome label = RunTool("mlabel -s -i " + ThroughMbr(dir) + " ::");
    EXPECT_EQ(label.status, 0) << label.output;
    EXPECT_EQ(label.output, " Volume label is DATA 1     \n");
    std::string boot(512, '\0');
    std::ifstream(dir.path() / "partition.img", std::ios::binary).read(boot.data(), 512);
    EXPECT_EQ(boot.substr(layout.type == FatType::Fat32 ? 71 : 43, 11), "DATA 1     ");
    ExpectFileRoundTrip(ThroughMbr(dir), dir.path(), FileSizeFor(layout));
    ExpectCleanFsck(dir.path() / "partition.img", "after a file was copied in");
}

INSTANTIATE_TEST_SUITE_P(Types, LabelledVolume, ::testing::Values(20000U, 4194304U, 134217728U));

}  // namespace
}  // namespace wqx::partition
