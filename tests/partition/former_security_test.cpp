// A mode change leaves nothing of the former security partition where the new layout
// shows it without a login: markers written into the security view beforehand are in
// no unit of the new layout, while the former public region keeps its data, and the
// clearing is a progress stage of its own.
#include <cstring>
#include <tuple>

#include "host/headless_messages.h"
#include "partition/default_password.h"
#include "tests/partition/partition_bench.h"

namespace wqx::partition_test {
namespace {

constexpr std::uint32_t kCapacity = 64 * 2048;
constexpr std::uint32_t kMiB = 2048;
constexpr WQX_HWND kWindow = 9;
constexpr char kMarker[] = "FORMER-SECURITY-MARKER";
constexpr char kGuard[] = "guard";

struct Change {
    int from, to;
};

using Param = std::tuple<Model, Change>;

std::string Password(Model m) {
    if (!IsNewer(m)) return "";
    const auto p = partition::LoadDefaultPassword();
    return std::string(p.begin(), p.end());
}

std::vector<std::uint8_t> MarkerSector(const char* text) {
    std::vector<std::uint8_t> sector(512, 0);
    for (std::size_t at = 0; at + std::strlen(text) <= sector.size(); at += 32)
        std::copy(text, text + std::strlen(text), sector.begin() + static_cast<std::ptrdiff_t>(at));
    return sector;
}

class FormerSecurity : public PartitionBench, public ::testing::WithParamInterface<Param> {
protected:
    void close_security(char letter) { LoginSecurityDisk(std::string(17, '\xFF').c_str(), letter); }

    bool shows_marker(char letter) {
        const auto image = scratch_ / "unit.img";
        bench().export_unit(letter, image);
        return ReadFile(image).find(kMarker) != std::string::npos;
    }

    // SetDiskCurrentMode with no reserved area, and the progress positions it posted.
    struct Outcome {
        unsigned result = 0;
        std::vector<std::uintptr_t> progress;
    };
    Outcome change_mode(std::uint32_t pub, std::uint32_t sec, std::uint32_t ind, int mode, char letter) {
        auto& queue = host().headless_messages();
        Outcome o;
        queue.set_handler(kWindow, [&](const host::PostedMessage& m) {
            if (m.message == WM_TASK_PROGRESS) o.progress.push_back(m.wparam);
        });
        o.result = SetDiskCurrentMode(pub, sec, ind, 0, mode, letter, kWindow);
        queue.clear_handler(kWindow);
        return o;
    }

    // The flat sector of the public view's last sector: its unit's first sector lies
    // where the view's MBR is in the flat space.
    std::uint64_t find_flat(std::uint32_t id, const std::vector<std::uint8_t>& sector) {
        std::vector<std::uint8_t> at(512);
        for (std::uint64_t s = 0; s < kCapacity; ++s) {
            if (bench().controller(id).read_flat(s, at) && at == sector) return s;
        }
        return UINT64_MAX;
    }
};

TEST_P(FormerSecurity, NoUnitOfTheNewLayoutShowsIt) {
    const auto [model, change] = GetParam();
    const auto device = add(model, kCapacity);
    ASSERT_EQ(SetDiskCurrentMode(20 * kMiB, 30 * kMiB, 10 * kMiB, 0, change.from, device.letters.front().letter,
                                 WQX_NO_WINDOW),
              WQX_RESULT_SUCCESS);
    auto plugged = bench().replug(device.id);
    const char secured = disk_letters(plugged).back();

    // Markers at the security view's first, middle and last sectors, behind a password.
    ASSERT_EQ(ChangePassword(Password(model).c_str(), kGuard, "", secured), 1);
    ASSERT_NE(LoginSecurityDisk(kGuard, secured), 0);
    const auto sectors = static_cast<std::uint32_t>(unit_sectors(secured));
    ASSERT_GT(sectors, 0U);
    for (const std::uint32_t lba : {0U, sectors / 2, sectors - 1})
        ASSERT_TRUE(write_blocks(secured, lba, MarkerSector(kMarker)));
    close_security(secured);
    const std::uint32_t public_last = static_cast<std::uint32_t>(unit_sectors(secured)) - 1;
    const auto public_marker = MarkerSector("PUBLIC-DATA-STAYS");
    ASSERT_TRUE(write_blocks(secured, public_last, public_marker));
    const std::uint64_t public_flat = find_flat(device.id, public_marker);

    const Outcome o = change_mode(25 * kMiB, 15 * kMiB, 10 * kMiB, change.to, plugged.letters.front().letter);
    ASSERT_EQ(o.result, WQX_RESULT_SUCCESS);
    EXPECT_EQ(o.progress, (std::vector<std::uintptr_t>{0, 5, 6, 7, 10}));

    plugged = bench().replug(device.id);
    for (const auto& unit : plugged.letters) {
        SCOPED_TRACE(std::string("unit ") + unit.letter);
        close_security(unit.letter);
        EXPECT_FALSE(shows_marker(unit.letter));
        if (unit.type == sim::UnitType::Disk) ExpectValidDisk(unit.letter, "after the change");
    }
    // The former public region is not cleared.
    std::vector<std::uint8_t> kept(512);
    ASSERT_TRUE(bench().controller(device.id).read_flat(public_flat, kept));
    EXPECT_TRUE(kept == public_marker);
}

// What the new security region covers again stays behind its login, and with nothing
// to clear there is no stage of its own.
TEST_F(FormerSecurity, TheNewSecurityRegionKeepsWhatItCovers) {
    for (const Model model : {Model::Older, Model::M4190QT}) {
        SCOPED_TRACE(ModelName(model));
        const auto device = add(model, kCapacity);
        const char letter = device.letters.front().letter;
        ASSERT_EQ(SetDiskCurrentMode(20 * kMiB, 30 * kMiB, 0, 0, 1, letter, WQX_NO_WINDOW), WQX_RESULT_SUCCESS);
        bench().replug(device.id);
        ASSERT_NE(LoginSecurityDisk(Password(model).c_str(), letter), 0);
        ASSERT_TRUE(write_blocks(letter, static_cast<std::uint32_t>(unit_sectors(letter) / 2), MarkerSector(kMarker)));
        close_security(letter);

        const Outcome o = change_mode(20 * kMiB, 30 * kMiB, 0, 1, letter);
        ASSERT_EQ(o.result, WQX_RESULT_SUCCESS);
        EXPECT_EQ(o.progress, (std::vector<std::uintptr_t>{0, 5, 7, 10}));
        bench().replug(device.id);
        ASSERT_NE(LoginSecurityDisk(Password(model).c_str(), letter), 0);
        EXPECT_TRUE(shows_marker(letter));
        close_security(letter);
        bench().unplug(device.id);
    }
}

// A clearing write that fails ends the change with 0 before any region is formatted.
TEST_F(FormerSecurity, AFailedClearingWriteIsZero) {
    for (const Model model : {Model::Variant, Model::M4187}) {
        SCOPED_TRACE(ModelName(model));
        const auto device = add(model, kCapacity);
        const char letter = device.letters.front().letter;
        ASSERT_EQ(SetDiskCurrentMode(20 * kMiB, 30 * kMiB, 0, 0, 1, letter, WQX_NO_WINDOW), WQX_RESULT_SUCCESS);
        bench().replug(device.id);
        ASSERT_EQ(ChangePassword(Password(model).c_str(), kGuard, "", letter), 1);
        bench().controller(device.id).add_fault({0x2A, std::nullopt, 0, 1});

        const Outcome o = change_mode(30 * kMiB, 0, 0, 2, letter);
        EXPECT_EQ(o.result, WQX_RESULT_FAIL);
        EXPECT_EQ(o.progress, (std::vector<std::uintptr_t>{0, 5}));
        bench().unplug(device.id);
    }
}

// Without a password the former security partition was open to everybody: nothing is
// cleared, and the change has no stage for it.
TEST_F(FormerSecurity, NothingIsClearedWithoutAPassword) {
    for (const Model model : kAllModels) {
        SCOPED_TRACE(ModelName(model));
        const auto device = add(model, kCapacity);
        const char letter = device.letters.front().letter;
        ASSERT_EQ(SetDiskCurrentMode(20 * kMiB, 30 * kMiB, 0, 0, 1, letter, WQX_NO_WINDOW), WQX_RESULT_SUCCESS);
        bench().replug(device.id);
        ASSERT_EQ(ChangePassword(Password(model).c_str(), "", "", letter), 1) << "a cleared password";
        ASSERT_NE(LoginSecurityDisk("", letter), 0);
        ASSERT_TRUE(write_blocks(letter, 0, MarkerSector(kMarker)));
        const std::uint64_t flat = find_flat(device.id, MarkerSector(kMarker));
        close_security(letter);

        const Outcome o = change_mode(20 * kMiB, 0, 0, 2, letter);
        ASSERT_EQ(o.result, WQX_RESULT_SUCCESS);
        EXPECT_EQ(o.progress, (std::vector<std::uintptr_t>{0, 5, 7, 10}));
        std::vector<std::uint8_t> kept(512);
        ASSERT_TRUE(bench().controller(device.id).read_flat(flat, kept));
        EXPECT_TRUE(kept == MarkerSector(kMarker)) << "the former security partition is not written";
        bench().unplug(device.id);
    }
}

std::vector<Param> Cases() {
    std::vector<Param> cases;
    for (const Model m : kAllModels) {
        // The CD-ROM unit over the former security region; the CD-ROM unit over all of
        // it; a formatted public disk over it, which leaves its data area as it was.
        for (const Change c : {Change{1, 2}, Change{4, 5}, Change{3, 0}}) cases.emplace_back(m, c);
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AllProfiles, FormerSecurity, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Param>& p) {
                             const Change c = std::get<1>(p.param);
                             return "m" + ModelName(std::get<0>(p.param)) + "_mode" + std::to_string(c.from) + "_to" +
                                    std::to_string(c.to);
                         });

}  // namespace
}  // namespace wqx::partition_test
