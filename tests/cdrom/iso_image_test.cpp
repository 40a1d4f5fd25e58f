// A real ISO 9660 image, made by xorriso, written into the CD-ROM unit of a mode-2 and
// a mode-5 layout and read back from the unit, byte for byte and by xorriso.
#include <gtest/gtest.h>

#include <ostream>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "cdrom/iso_workers.h"
#include "support/host_files.h"
#include "support/run_command.h"
#include "tests/reserved/bench_layouts.h"
#include "wqx/cdrom.h"
#include "wqx/codes.h"

namespace wqx::test {
namespace {

constexpr std::uint64_t kCapacity = 8 * 2048;               // 8 MiB
constexpr std::uint64_t kPublicSectors = kCapacity - 4096;  // mode 2: a 2 MiB CD-ROM unit
// xorriso takes a path under /dev for a drive: "stdio:" makes it the image file it is,
// wherever the temporary folder lies.
const std::string kFileDrive = "stdio:";

using testsupport::Quoted;
using testsupport::RunTool;
using Shell = testsupport::ToolOutcome;

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& p) { return testsupport::ReadHostFile(p); }

// Creates the parent directories first and replaces an existing file. The temporary stream is
// closed at the end of the statement, so the bytes are on disk before a tool or the library opens
// the file.
void WriteFile(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct LayoutCase {
    sim::Model model;
    int mode;
};

// GoogleTest finds this overload by argument type and uses it to show the parameter in place of
// its raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << sim::model_name(c.model) << " mode " << c.mode; }

// SetUp builds a small directory tree and has xorriso turn it into image.iso; the test body then
// adds a device in the layout of its parameter. All files live below work_, which is removed after
// the test.
class IsoImageTest : public DeviceFixture, public ::testing::WithParamInterface<LayoutCase> {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        work_ = sim::unique_temp_path("wqx-iso");
        WriteFile(work_ / "tree" / "README.TXT", {'h', 'e', 'l', 'l', 'o', '\n'});
        // 300 * 1024 + 17 bytes fill 150 blocks of 2,048 bytes and 17 bytes of another, so the
        // file ends inside a block.
        WriteFile(work_ / "tree" / "data" / "random.bin", RandomBytes(300 * 1024 + 17, 21));
        WriteFile(work_ / "tree" / "data" / "three", {1, 2, 3});
        const Shell made =
            RunTool("xorriso -as mkisofs -V WQXTEST -o " + Quoted(work_ / "image.iso") + " " + Quoted(work_ / "tree"));
        // Stops here if xorriso is absent or fails, and shows what the tool printed.
        ASSERT_EQ(made.status, 0) << made.output;
    }

    void TearDown() override {
        std::filesystem::remove_all(work_);
        DeviceFixture::TearDown();
    }

    std::filesystem::path work_;
};

TEST_P(IsoImageTest, TheUnitReadsBackTheImage) {
    const LayoutCase c = GetParam();
    const sim::BenchDevice d = add_with_layout(c.model, Layout(c.mode, 0, c.mode == 2 ? kPublicSectors : 0), kCapacity);
    ASSERT_EQ(d.letters.size(), c.mode == 2 ? 2u : 1u);
    ASSERT_EQ(d.letters[0].type, sim::UnitType::CdRom);
    const char cdrom = letter_of(d, 0);

    constexpr WQX_HWND kWindow = 7;
    ASSERT_EQ(UpdateISO((work_ / "image.iso").c_str(), 0, cdrom, kWindow), 1);
    cdrom::WaitForIsoWorkers();
    const auto posted = host().headless_messages().history();
    ASSERT_GE(posted.size(), 3u);
    EXPECT_EQ(posted[posted.size() - 3].message, static_cast<std::uint32_t>(WM_ISO_UPDATE_SUCCESS));

    const auto image = ReadFile(work_ / "image.iso");
    ASSERT_EQ(image.size() % 2048, 0u);
    EXPECT_EQ(read_blocks(cdrom, 0, static_cast<std::uint32_t>(image.size() / 2048), 2048), image);

    const auto exported = work_ / "unit.img";
    bench().export_unit(cdrom, exported);
    const std::string drive = Quoted(kFileDrive + exported.string());
    const Shell listed = RunTool("xorriso -indev " + drive + " -find / -type f 2>/dev/null", false);
    ASSERT_EQ(listed.status, 0);
    EXPECT_EQ(listed.output, "'/README.TXT'\n'/data/random.bin'\n'/data/three'\n");
    const Shell extracted =
        RunTool("xorriso -osirrox on -indev " + drive + " -extract /data/random.bin " + Quoted(work_ / "random.out"));
    ASSERT_EQ(extracted.status, 0) << extracted.output;
    EXPECT_EQ(ReadFile(work_ / "random.out"), ReadFile(work_ / "tree" / "data" / "random.bin"));
}

INSTANTIATE_TEST_SUITE_P(Layouts, IsoImageTest,
                         ::testing::Values(LayoutCase{sim::Model::M4190, 2}, LayoutCase{sim::Model::M4190, 5},
                                           LayoutCase{sim::Model::Older, 2}, LayoutCase{sim::Model::Older, 5},
                                           LayoutCase{sim::Model::M4190QT, 5}),
                         [](const auto& p) {
                             // GoogleTest accepts letters, digits and underscores in these names,
                             // so the mode is appended after an underscore, as in m4190qt_mode5
                             // for the model named 4190qt in mode 5.
                             return std::string(sim::model_name(p.param.model)) == "4190qt"
                                        ? "m4190qt_mode" + std::to_string(p.param.mode)
                                        : std::string("m") + std::string(sim::model_name(p.param.model)) + "_mode" +
                                              std::to_string(p.param.mode);
                         });

// Pieces count 2,048-byte blocks: to a disk unit, which counts 512-byte blocks, a piece
// carries four times the data its block names, and the controller refuses it whole.
class IsoOntoDiskTest : public DeviceFixture {};

TEST_F(IsoOntoDiskTest, ADiskUnitRefusesThePiecesAndKeepsItsSectors) {
    const auto image = sim::unique_temp_path("wqx-iso-disk");
    // Two pieces of 65,536 bytes are 256 sectors of 512 bytes, the same range that is read before
    // and after the update. The path is a directory that holds the image file, hence remove_all at
    // the end.
    WriteFile(image / "image.iso", RandomBytes(2 * 65536, 5));
    for (const sim::Model model : {sim::Model::M4190, sim::Model::Older}) {
        SCOPED_TRACE(sim::model_name(model));
        // Each model gets a device of its own in mode 2, where letter 0 is the CD-ROM unit and
        // letter 1 the disk that is aimed at here.
        const sim::BenchDevice d = add_with_layout(model, Layout(2, 0, kPublicSectors), kCapacity);
        const char disk = letter_of(d, 1);
        const auto before = read_blocks(disk, 0, 256, 512);
        EXPECT_EQ(UpdateISOSync((image / "image.iso").c_str(), disk), 0);
        EXPECT_EQ(read_blocks(disk, 0, 256, 512), before);
    }
    std::filesystem::remove_all(image);
}

}  // namespace
}  // namespace wqx::test
