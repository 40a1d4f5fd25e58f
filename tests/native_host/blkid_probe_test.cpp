// File-system names from the system's prober, on images made by the system's own tools.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host/linux/blkid_probe.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

namespace wqx::host::linux_host {
namespace {

using testsupport::Quoted;
using testsupport::RunTool;

TEST(BlkidProbe, NamesTheVolumeOfTheWholeUnitOrOfItsFirstPartition) {
    testsupport::TempDir dir;
    const auto image = [&](const char* name) { return Quoted(dir.path() / name); };
    const struct {
        const char* what;
        const char* name;
        std::string make;
        bool cdrom;
        std::optional<std::string> expected;
    } cases[] = {
        {"FAT16 over the whole unit", "fat16.img",
         "truncate -s 32M " + image("fat16.img") + " && mkfs.fat -F 16 " + image("fat16.img"), false, "FAT"},
        {"FAT32 in the first partition of an MBR", "fat32.img",
         "truncate -s 64M " + image("fat32.img") + " && echo '2048,,c' | sfdisk -q " + image("fat32.img") +
             " && mkfs.fat -F 32 --offset 2048 " + image("fat32.img") + " 63488",
         false, "FAT32"},
        {"an MBR whose partition holds nothing known", "empty-part.img",
         "truncate -s 16M " + image("empty-part.img") + " && echo '2048,,c' | sfdisk -q " + image("empty-part.img"),
         false, std::nullopt},
        {"ISO 9660 on a CD-ROM unit", "disc.iso",
         "mkdir -p " + image("iso") + " && xorriso -as mkisofs -quiet -V T -o " + image("disc.iso") + " " +
             image("iso"),
         true, "CDFS"},
        {"a blank unit", "blank.img", "truncate -s 8M " + image("blank.img"), false, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto made = RunTool(c.make);
        ASSERT_EQ(made.status, 0) << c.what << ": " << made.output;
        EXPECT_EQ(probed_file_system((dir.path() / c.name).string(), c.cdrom), c.expected) << c.what;
    }
    EXPECT_EQ(probed_file_system((dir.path() / "missing").string(), false), std::nullopt);
}

}  // namespace
}  // namespace wqx::host::linux_host
