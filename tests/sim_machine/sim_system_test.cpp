// The System facet: version by family, drive types, file-system names from the units.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "tests/support/bench_fixture.h"

namespace wqx::sim {
namespace {

using SystemTest = BenchFixture;

TEST_F(SystemTest, VersionFollowsTheBenchFamily) {
    struct Case {
        OsFamily os;
        std::uint32_t major, minor;
    };
    for (const Case c : {Case{OsFamily::Nt, 5, 1}, Case{OsFamily::Vista, 6, 0}, Case{OsFamily::Legacy, 4, 10}}) {
        restart(c.os);
        // The host is asked for anew after each restart, so the version is that of the family just
        // set and no reference is carried over from the previous round.
        const host::OsVersion v = host().system().os_version();
        EXPECT_EQ(v.major, c.major) << os_family_name(c.os);
        EXPECT_EQ(v.minor, c.minor) << os_family_name(c.os);
    }
}

TEST_F(SystemTest, DriveTypesFollowThePluggedUnits) {
    add_device();
    const BenchDevice cd = add_cdrom_device();  // E CD-ROM, F disk
    // This reference is kept across the unplug below, so the answers must come from the bench's
    // current state and not from a list made at the start. C is Fixed although no device provides
    // it.
    host::System& s = host().system();
    struct Case {
        char letter;
        host::DriveType type;
    };
    for (const Case c :
         {Case{'C', host::DriveType::Fixed}, Case{'c', host::DriveType::Fixed}, Case{'D', host::DriveType::Removable},
          Case{'d', host::DriveType::Removable}, Case{'E', host::DriveType::CdRom},
          Case{'F', host::DriveType::Removable}, Case{'G', host::DriveType::NoRootDir},
          Case{'A', host::DriveType::NoRootDir}, Case{'Z', host::DriveType::NoRootDir}})
        EXPECT_EQ(s.drive_type(c.letter), c.type) << c.letter;

    // Both letters of the device go at once, since its CD-ROM and disk units share one plug.
    bench().unplug(cd.id);
    EXPECT_EQ(s.drive_type('E'), host::DriveType::NoRootDir);
    EXPECT_EQ(s.drive_type('F'), host::DriveType::NoRootDir);
}

// ---------------------------------------------------------------------------
// File-system names of volumes written through WRITE(10).

std::string mkfs_fat() {
    for (const char* p : {"/usr/sbin/mkfs.fat", "/sbin/mkfs.fat"})
        if (std::filesystem::exists(p)) return p;
    // An empty path means that no formatter was found. fat_image() turns it into an empty image,
    // on which the test skips instead of failing.
    return {};
}

std::vector<std::uint8_t> file_bytes(const std::filesystem::path& p) {
    // The vector gets its full size before the read, which fills it in place. The file must exist,
    // as file_size throws otherwise.
    std::vector<std::uint8_t> bytes(std::filesystem::file_size(p));
    std::ifstream in(p, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

bool all_zero(const std::uint8_t* bytes, std::size_t size) {
    // The size must not exceed this 64 KiB buffer, or memcmp would read past its end.
    // write_image() keeps to that by passing at most one piece.
    static const std::vector<std::uint8_t> zeros(64 * 1024);
    return std::memcmp(bytes, zeros.data(), size) == 0;
}

class FileSystemTest : public BenchFixture {
protected:
    // A FAT image made by the system's own formatter.
    std::vector<std::uint8_t> fat_image(const std::string& options, unsigned kib) {
        const auto tool = mkfs_fat();
        if (tool.empty()) return {};
        const auto file = unique_temp_path("wqx-fat") += ".img";
        // With -C the formatter creates the image file itself, and the last argument is its size
        // in KiB. Output is discarded to keep the test log readable.
        const std::string command =
            tool + " -C " + options + " " + file.string() + " " + std::to_string(kib) + " >/dev/null 2>&1";
        std::vector<std::uint8_t> bytes;
        if (std::system(command.c_str()) == 0) bytes = file_bytes(file);
        // Runs after a failed command too; removing a file that was never created is not an error.
        std::filesystem::remove(file);
        return bytes;
    }

    // Writes the non-zero 64 KiB pieces of `image` from `lba` on.
    void write_image(char letter, std::uint32_t lba, const std::vector<std::uint8_t>& image) {
        constexpr std::size_t kPiece = 64 * 1024;
        for (std::size_t at = 0; at < image.size(); at += kPiece) {
            const std::size_t size = std::min(kPiece, image.size() - at);
            // Skipping is right only where the unit already reads as zeros, as a blank one does.
            // It saves most of the transfers for a large, nearly empty image.
            if (all_zero(image.data() + at, size)) continue;
            const std::vector<std::uint8_t> piece(image.data() + at, image.data() + at + size);
            // Offsets are bytes and addresses are 512-byte sectors, so each piece moves on by 128.
            // With lba 2048 the second piece goes to 2048 + 65536 / 512 = 2176. A failed write
            // ends this helper, not the calling test.
            ASSERT_TRUE(write_blocks(letter, lba + static_cast<std::uint32_t>(at / 512), piece));
        }
    }

    std::optional<std::string> name_of(char letter) {
        // The marker text shows whether a failing call touched its output: it has to leave the
        // string alone.
        std::string name = "unchanged";
        if (!host().system().volume_file_system(letter, name)) {
            EXPECT_EQ(name, "unchanged");
            return std::nullopt;
        }
        return name;
    }
};

std::vector<std::uint8_t> mbr_with_partition(std::uint32_t start, std::uint32_t sectors, std::uint8_t type) {
    std::vector<std::uint8_t> mbr(512);
    // The first partition entry starts at byte 446, with the type at offset 4, the start sector at
    // 8 and the sector count at 12. The other three entries stay zero, meaning unused.
    mbr[446 + 4] = type;
    for (int i = 0; i < 4; ++i) {
        // Numbers are stored lowest byte first, so a start of 2048 (0x800) becomes 00 08 00 00.
        mbr[446 + 8 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(start >> (8 * i));
        mbr[446 + 12 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(sectors >> (8 * i));
    }
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    return mbr;
}

struct FatCase {
    // Also used as the suffix of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    const char* options;
    unsigned kib;
    bool partitioned;
    const char* expected;
};

class FatNameTest : public FileSystemTest, public ::testing::WithParamInterface<FatCase> {};

TEST_P(FatNameTest, IsReadFromTheUnitsOwnSectors) {
    const FatCase& c = GetParam();
    const auto image = fat_image(c.options, c.kib);
    if (image.empty()) GTEST_SKIP() << "mkfs.fat is not available";
    add_device();
    // Checked before anything is written, so the name found later can only come from the image.
    EXPECT_FALSE(name_of('D'));  // a blank unit has no volume

    const std::uint32_t start = c.partitioned ? 2048 : 0;
    if (c.partitioned) {
        // One KiB is two sectors, so 64 * 1024 KiB gives 131072. The type byte is that of a FAT32
        // partition in every partitioned case, yet fat16_in_mbr expects "FAT": the name has to
        // come from the volume's own sectors and not from the partition table.
        ASSERT_TRUE(write_blocks('D', 0, mbr_with_partition(start, c.kib * 2, 0x0C)));
    }
    write_image('D', start, image);
    EXPECT_EQ(name_of('D'), std::optional<std::string>(c.expected));
}

// FAT12 and FAT16 share the name "FAT". The FAT32 cases use one sector per cluster, because a 64
// MiB volume with larger clusters could have too few of them to count as FAT32.
INSTANTIATE_TEST_SUITE_P(Formats, FatNameTest,
                         ::testing::Values(FatCase{"fat12", "-F 12", 1440, false, "FAT"},
                                           FatCase{"fat16", "-F 16", 16 * 1024, false, "FAT"},
                                           FatCase{"fat32", "-F 32 -s 1", 64 * 1024, false, "FAT32"},
                                           FatCase{"fat32_in_mbr", "-F 32 -s 1", 64 * 1024, true, "FAT32"},
                                           FatCase{"fat16_in_mbr", "-F 16", 16 * 1024, true, "FAT"}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(FileSystemTest, NtfsOnADiskUnitAndCdfsOnACdromUnit) {
    add_cdrom_device();  // D CD-ROM, E disk
    std::vector<std::uint8_t> ntfs(512);
    // A jump instruction of three bytes comes first, so the name "NTFS" with its four spaces
    // starts at offset 3 of the boot sector. This sector with its end signature is all that the
    // test writes to the disk unit.
    const char oem[] = {'\xEB', '\x52', '\x90', 'N', 'T', 'F', 'S', ' ', ' ', ' ', ' '};
    std::copy(std::begin(oem), std::end(oem), ntfs.begin());
    ntfs[510] = 0x55;
    ntfs[511] = 0xAA;
    ASSERT_TRUE(write_blocks('E', 0, ntfs));
    EXPECT_EQ(name_of('E'), std::optional<std::string>("NTFS"));

    // The first volume descriptor of an ISO 9660 image is block 16 of the CD-ROM unit.
    EXPECT_FALSE(name_of('D'));
    std::vector<std::uint8_t> descriptor(2048);
    const char id[] = {'\x01', 'C', 'D', '0', '0', '1', '\x01'};
    std::copy(std::begin(id), std::end(id), descriptor.begin());
    // The address counts blocks of 2048 bytes here, so block 16 is byte 32768. The descriptor
    // holds its type, the mark "CD001" and a version, and the rest stays zero.
    ASSERT_TRUE(write_blocks('D', 16, descriptor, 2048));
    EXPECT_EQ(name_of('D'), std::optional<std::string>("CDFS"));

    // No unit, no volume.
    EXPECT_FALSE(name_of('F'));
}

}  // namespace
}  // namespace wqx::sim
