// The partition tests' bench: devices of every profile, and the external tools that
// judge what the host now sees on a unit (fsck.fat on its partition, mtools through
// its MBR).
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/run_command.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <cstdint>
#include <string>
#include <vector>

#include "access/access_state.h"
#include "sim/controller/persistent_device.h"
#include "sim/machine/raw_image.h"
#include "tests/support/sparse_copy.h"
#include "tests/support/bench_fixture.h"
#include "wqx/codes.h"
#include "wqx/partition.h"
#include "wqx/security.h"

namespace wqx::partition_test {

using sim::Model;

inline constexpr Model kAllModels[] = {Model::Older, Model::Variant, Model::M4187, Model::M4190, Model::M4190QT};

inline bool IsNewer(Model m) { return m == Model::M4187 || m == Model::M4190 || m == Model::M4190QT; }

inline std::string ModelName(Model m) { return std::string(sim::model_name(m)); }

using testsupport::CopySparse;
using testsupport::Quoted;
using testsupport::RunTool;
using testsupport::ToolOutcome;

// The file's first `limit` bytes (all of it by default).
inline std::string ReadFile(const std::filesystem::path& p, std::size_t limit = SIZE_MAX) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(p, ec);
    if (ec) return {};
    std::string bytes(std::min<std::size_t>(static_cast<std::size_t>(size), limit), '\0');
    std::ifstream in(p, std::ios::binary);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// `size` bytes of the file at `offset` (fewer at its end).
inline std::string ReadAt(const std::filesystem::path& p, std::uint64_t offset, std::size_t size) {
    std::ifstream in(p, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::string bytes(size, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

inline std::string TestData(std::size_t size, char seed) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>(seed + (i * 7 + i / 512) % 26);
    return data;
}

class PartitionBench : public sim::BenchFixture {
protected:
    void SetUp() override {
        sim::BenchFixture::SetUp();
        access::reset();
        scratch_ = sim::unique_temp_path("wqx-partition");
        std::filesystem::create_directories(scratch_);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(scratch_, ignored);
        access::reset();
        sim::BenchFixture::TearDown();
    }

    sim::BenchDevice add(Model model, std::uint64_t sectors) {
        sim::AddOptions o;
        o.model = model;
        o.capacity_sectors = sectors;
        return add_device(o);
    }

    // The disk units of a device as the host sees them now.
    std::vector<char> disk_letters(const sim::BenchDevice& d) {
        std::vector<char> letters;
        for (const auto& u : d.letters) {
            if (u.type == sim::UnitType::Disk) letters.push_back(u.letter);
        }
        return letters;
    }

    std::uint64_t unit_sectors(char letter) {
        const auto image = scratch_ / "size.img";
        bench().export_unit(letter, image);
        const auto size = std::filesystem::file_size(image);
        std::filesystem::remove(image);
        return size / 512;
    }

    // The unit holds an MBR and a FAT volume that fsck.fat passes and into which mtools
    // copies a file and reads it back.
    void ExpectValidDisk(char letter, const std::string& when) {
        SCOPED_TRACE(when + " on " + std::string(1, letter) + ":");
        const auto image = scratch_ / "unit.img";
        const auto partition = scratch_ / "partition.img";
        bench().export_unit(letter, image);
        const std::string mbr = ReadFile(image, 512);
        ASSERT_EQ(mbr.size(), 512U);
        EXPECT_EQ(static_cast<unsigned char>(mbr[446]), 0x80);
        EXPECT_EQ(static_cast<unsigned char>(mbr[510]), 0x55);
        EXPECT_EQ(static_cast<unsigned char>(mbr[511]), 0xAA);
        CopySparse(image, partition, 32 * 512);
        const ToolOutcome fsck = RunTool("fsck.fat -n " + Quoted(partition));
        EXPECT_EQ(fsck.status, 0) << fsck.output;
        const auto in = scratch_ / "in.bin";
        const auto out = scratch_ / "out.bin";
        const std::string data = TestData(70000, 'A');
        std::ofstream(in, std::ios::binary) << data;
        std::filesystem::remove(out);
        const std::string at = Quoted(image.string() + "@@16384");
        const ToolOutcome put = RunTool("mcopy -o -i " + at + " " + Quoted(in) + " ::/DATA.BIN");
        EXPECT_EQ(put.status, 0) << put.output;
        const ToolOutcome get = RunTool("mcopy -i " + at + " ::/DATA.BIN " + Quoted(out));
        EXPECT_EQ(get.status, 0) << get.output;
        EXPECT_EQ(ReadFile(out), data);
    }

    // Puts a file into the volume the unit shows: mtools works on an exported copy,
    // which goes back as the host would write it.
    void put_file(char letter, const std::string& name, const std::string& data) {
        const auto image = scratch_ / "put.img";
        const auto in = scratch_ / "file.bin";
        bench().export_unit(letter, image);
        std::ofstream(in, std::ios::binary) << data;
        const ToolOutcome put =
            RunTool("mcopy -o -i " + Quoted(image.string() + "@@16384") + " " + Quoted(in) + " ::/" + name);
        ASSERT_EQ(put.status, 0) << put.output;
        bench().import_unit(letter, image);
    }

    // The file's bytes, empty when the volume does not hold it.
    std::string get_file(char letter, const std::string& name) {
        const auto image = scratch_ / "get.img";
        const auto out = scratch_ / "out.bin";
        std::filesystem::remove(out);
        bench().export_unit(letter, image);
        RunTool("mcopy -i " + Quoted(image.string() + "@@16384") + " ::/" + name + " " + Quoted(out));
        return ReadFile(out);
    }

    // Every WRITE(10) the device received since its trace was cleared: LBA and count.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> writes(const sim::BenchDevice& d) {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
        for (const auto& e : bench().controller(d.id).trace()) {
            if (!e.note.empty() || e.cdb.empty() || e.cdb[0] != 0x2A) continue;
            const std::uint32_t lba =
                std::uint32_t{e.cdb[2]} << 24 | std::uint32_t{e.cdb[3]} << 16 | std::uint32_t{e.cdb[4]} << 8 | e.cdb[5];
            out.emplace_back(lba, std::uint32_t{e.cdb[7]} << 8 | e.cdb[8]);
        }
        return out;
    }

    std::filesystem::path scratch_;
};

}  // namespace wqx::partition_test
