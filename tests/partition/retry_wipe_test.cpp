// The retry limit end to end on every profile: a device with files on its public and
// its security partition and in its reserved area's store; the last wrong password,
// given at the disk unit or at the CD-ROM unit, destroys what the password protected
// and nothing else. A marker in every protected place is afterwards found nowhere in
// the device's flash.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <numeric>
#include <optional>
#include <tuple>

#include "access/disk_frame.h"
#include "partition/default_password.h"
#include "tests/partition/partition_bench.h"
#include "wqx/reserved.h"

namespace wqx::partition_test {
namespace {

constexpr std::uint64_t kCapacity = 16 * 2048;
constexpr std::uint32_t kMiB = 2048;
constexpr std::uint32_t kReserved = 1 * kMiB;
constexpr std::uint32_t kSecurity = 2 * kMiB;
constexpr std::uint32_t kHexSectors = 64;
constexpr char kPassword[] = "fourteen-bytes";
constexpr char kMarker[] = "PROTECTED-DATA-MARKER";

// Mode-A checked at the disk unit with a zone table in the reserved area; Mode-D at the
// CD-ROM unit with a hidden file system and its hex area.
enum class Layout { DiskLetterZone, CdromLetterFileSystem };

std::string Marked(std::size_t size) {
    std::string data(size, '.');
    for (std::size_t at = 0; at + sizeof kMarker <= size; at += 64) std::copy_n(kMarker, sizeof kMarker - 1, &data[at]);
    return data;
}

class RetryWipe : public PartitionBench {
protected:
    struct Prepared {
        sim::BenchDevice device;
        char disk = 0;
        char checked = 0;  // the letter the password is checked at
        std::uint32_t hex_first = 0, hex_last = 0;
        std::vector<std::uint8_t> hex_data;
    };

    std::uint8_t counter(char letter) {
        std::uint8_t left = 0xEE;
        EXPECT_EQ(GetPasswordRetryCount(&left, letter), 1);
        return left;
    }

    std::string flash(const sim::BenchDevice& d) {
        return ReadFile(bench().controller(d.id).dir().dir() / "media.img");
    }

    void store_file(Layout layout, char letter) {
        const auto path = scratch_ / "secret.txt";
        std::ofstream(path, std::ios::binary) << Marked(3000);
        if (layout == Layout::CdromLetterFileSystem) {
            ASSERT_EQ(FSWriteDataToHiddenSync(path.c_str(), "SECRET.TXT", letter), 1);
            return;
        }
        {
            access::DiskFrame frame(letter);
            ASSERT_EQ(InitReservedZone(&frame.record(), 0), 1);
        }
        ThreadDataStruct b{};
        std::snprintf(b.Name, sizeof b.Name, "%s", "SECRET.TXT");
        std::snprintf(b.HostPath, sizeof b.HostPath, "%s", path.c_str());
        b.DriveLetter = letter;
        ASSERT_EQ(AddZoneFile(&b), 1);
    }

    // The layout with the password set, a file with the marker in the security view and
    // in the reserved store, a public file, hex-area data, and the counter at 2.
    Prepared prepare(Model model, Layout layout) {
        Prepared p;
        p.device = add(model, kCapacity);
        const bool cdrom = layout == Layout::CdromLetterFileSystem;
        const unsigned code = cdrom ? SetDiskCurrentMode(4 * kMiB, kSecurity, 4 * kMiB, kReserved, 4,
                                                         p.device.letters.front().letter, WQX_NO_WINDOW)
                                    : SetDiskCurrentMode(13 * kMiB, kSecurity, 0, kReserved, 1,
                                                         p.device.letters.front().letter, WQX_NO_WINDOW);
        EXPECT_EQ(code, WQX_RESULT_SUCCESS);
        p.device = bench().replug(p.device.id);
        p.disk = disk_letters(p.device).back();
        p.checked = p.device.letters.front().letter;
        EXPECT_EQ(cdrom, p.checked != p.disk);
        const auto defaults = partition::LoadDefaultPassword();
        const std::string old = IsNewer(model) ? std::string(defaults.begin(), defaults.end()) : "";
        EXPECT_EQ(ChangePassword(old.c_str(), kPassword, "hint", p.disk), 1);

        if (cdrom) {
            EXPECT_EQ(FSFormatDisk(kHexSectors, p.disk), 1);
            access::DiskFrame frame(p.disk);
            EXPECT_EQ(FSGetHexArea(&frame.record(), &p.hex_first, &p.hex_last), 1);
        }
        store_file(layout, p.disk);
        if (cdrom) {
            p.hex_data.resize(1024);
            std::iota(p.hex_data.begin(), p.hex_data.end(), std::uint8_t{7});
            EXPECT_EQ(WriteHiddenArea(p.disk, p.hex_first, 1, p.hex_data.data()), 1);
            EXPECT_EQ(WriteHiddenArea(p.disk, p.hex_last, 1, p.hex_data.data() + 512), 1);
        }

        put_file(p.disk, "PUBLIC.BIN", TestData(40000, 'p'));
        EXPECT_NE(LoginSecurityDisk(kPassword, p.disk), 0);
        EXPECT_EQ(unit_sectors(p.disk), kSecurity);
        put_file(p.disk, "SECRET.BIN", Marked(40000));
        const std::string last(Marked(512));
        EXPECT_TRUE(write_blocks(p.disk, kSecurity - 1, std::vector<std::uint8_t>(last.begin(), last.end())));
        EXPECT_EQ(LoginSecurityDisk(std::string(17, '\xFF').c_str(), p.disk), 0);

        EXPECT_EQ(VerifyPasswordWithRetry(3, kPassword, p.checked), 1);
        EXPECT_EQ(VerifyPasswordWithRetry(3, "wrong", p.checked), 0);
        EXPECT_EQ(counter(p.checked), 2);
        return p;
    }

    // What only a complete wipe leaves.
    void expect_wiped(const Prepared& p) {
        EXPECT_EQ(counter(p.checked), 0);
        EXPECT_EQ(IsPasswordSet(p.checked), 0);
        EXPECT_EQ(flash(p.device).find(kMarker), std::string::npos) << "protected data left in the flash";
        std::vector<std::uint8_t> sector(512);
        ASSERT_EQ(ReadHiddenArea(p.disk, 0, 1, sector.data()), 1);
        EXPECT_EQ(std::string(sector.begin(), sector.begin() + 29), "WQX Reserved Zone Description");
    }

    // What every outcome leaves: the public files (the device plugged anew shows its
    // public view) and the hex area.
    void expect_kept(const Prepared& p) {
        const char disk = disk_letters(bench().replug(p.device.id)).back();
        EXPECT_TRUE(get_file(disk, "PUBLIC.BIN") == TestData(40000, 'p')) << "the public files are gone";
        if (p.hex_data.empty()) return;
        std::vector<std::uint8_t> sectors(512);
        ASSERT_EQ(ReadHiddenArea(disk, p.hex_first, 1, sectors.data()), 1);
        EXPECT_TRUE(std::equal(sectors.begin(), sectors.end(), p.hex_data.begin()));
        ASSERT_EQ(ReadHiddenArea(disk, p.hex_last, 1, sectors.data()), 1);
        EXPECT_TRUE(std::equal(sectors.begin(), sectors.end(), p.hex_data.begin() + 512));
    }
};

class EveryLayout : public RetryWipe, public ::testing::WithParamInterface<std::tuple<Model, Layout>> {};

TEST_P(EveryLayout, TheLastWrongPasswordDestroysOnlyTheProtectedData) {
    const auto [model, layout] = GetParam();
    const Prepared p = prepare(model, layout);
    ASSERT_NE(flash(p.device).find(kMarker), std::string::npos);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> told;
    const auto note = [](void* context, std::uint64_t done, std::uint64_t total) {
        static_cast<std::vector<std::pair<std::uint64_t, std::uint64_t>>*>(context)->emplace_back(done, total);
    };
    EXPECT_EQ(VerifyPasswordWithRetryProgress(3, "wrong", p.checked, note, &told), 1);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), std::make_pair(std::uint64_t{kSecurity}, std::uint64_t{kSecurity}));
    expect_wiped(p);

    expect_kept(p);
    const char disk = disk_letters(*bench().device(p.device.id)).back();
    ASSERT_EQ(ChangePassword("", "again", "", disk), 1);
    ASSERT_NE(LoginSecurityDisk("again", disk), 0);
    EXPECT_EQ(unit_sectors(disk), kSecurity);
    ExpectValidDisk(disk, "the wiped security partition");
    EXPECT_EQ(VerifyPasswordWithRetry(5, "again", disk), 1);
    EXPECT_EQ(counter(disk), 5) << "a correct password refills the counter";
}

INSTANTIATE_TEST_SUITE_P(AllProfiles, EveryLayout,
                         ::testing::Combine(::testing::ValuesIn(kAllModels),
                                            ::testing::Values(Layout::DiskLetterZone, Layout::CdromLetterFileSystem)),
                         [](const ::testing::TestParamInfo<std::tuple<Model, Layout>>& p) {
                             return "m" + ModelName(std::get<0>(p.param)) +
                                    (std::get<1>(p.param) == Layout::DiskLetterZone ? "_disk_zone" : "_cdrom_fs");
                         });

// A command of the wipe fails, the first and the last of each run of equal commands in
// turn. A call that reports the wipe did all of it; one that does not leaves the
// password, the counter at 1 and the security disk closed, and the next wrong password
// wipes. No outcome touches the public files or the hex area.
class WipeFaults : public RetryWipe, public ::testing::WithParamInterface<Model> {};

TEST_P(WipeFaults, NoFailedStepIsReportedAsAWipe) {
    const Prepared clean = prepare(GetParam(), Layout::CdromLetterFileSystem);
    sim::PersistentDevice& controller = bench().controller(clean.device.id);
    controller.clear_trace();
    ASSERT_EQ(VerifyPasswordWithRetry(3, "wrong", clean.checked), 1);
    std::vector<sim::TraceEntry> wipe;
    for (auto& e : controller.trace())
        if (e.note.empty()) wipe.push_back(e);

    std::map<std::pair<std::uint8_t, std::uint8_t>, std::uint32_t> seen;
    std::vector<sim::Fault> faults;
    for (std::size_t i = 0; i < wipe.size(); ++i) {
        const auto& cdb = wipe[i].cdb;
        const bool sector_op = cdb[0] == 0x28 || cdb[0] == 0x2A || cdb[0] == 0xD3 || cdb[0] == 0xD4;
        const std::pair<std::uint8_t, std::uint8_t> key{cdb[0], sector_op ? 0 : cdb[1]};
        const std::uint32_t nth = seen[key]++;
        const bool first = i == 0 || wipe[i - 1].cdb[0] != cdb[0] || wipe[i - 1].cdb[1] != cdb[1];
        const bool last = i + 1 == wipe.size() || wipe[i + 1].cdb[0] != cdb[0] || wipe[i + 1].cdb[1] != cdb[1];
        if (first || last)
            faults.push_back({cdb[0], sector_op ? std::nullopt : std::optional<std::uint8_t>(cdb[1]), nth, 1});
    }
    bench().discard(clean.device.id);

    for (const sim::Fault& fault : faults) {
        SCOPED_TRACE("fault on " + std::to_string(fault.op) + " #" + std::to_string(fault.after));
        const Prepared p = prepare(GetParam(), Layout::CdromLetterFileSystem);
        bench().controller(p.device.id).add_fault(fault);
        const int result = VerifyPasswordWithRetry(3, "wrong", p.checked);
        bench().controller(p.device.id).clear_faults();
        if (result == 1) {
            expect_wiped(p);
        } else {
            EXPECT_EQ(result, 0);
            // 2 when the fault came before the counter was written: no wipe began.
            const std::uint8_t left = counter(p.checked);
            EXPECT_TRUE(left == 1 || left == 2) << int{left};
            EXPECT_NE(IsPasswordSet(p.checked), 0);
            EXPECT_EQ(GetLoginStatus(p.disk), 0) << "a failed wipe leaves the security disk closed";
            EXPECT_EQ(VerifyPasswordWithRetry(3, "wrong", p.checked), 1) << "the next wrong password wipes";
            expect_wiped(p);
        }
        expect_kept(p);
        bench().discard(p.device.id);
    }
}

INSTANTIATE_TEST_SUITE_P(AllProfiles, WipeFaults, ::testing::ValuesIn(kAllModels),
                         [](const ::testing::TestParamInfo<Model>& p) { return "m" + ModelName(p.param); });

}  // namespace
}  // namespace wqx::partition_test
