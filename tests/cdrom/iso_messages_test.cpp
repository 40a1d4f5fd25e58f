// The image update's pieces on the wire and the messages its two forms post.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <ostream>
#include <thread>

#include "cdrom/iso_workers.h"
#include "tests/reserved/bench_layouts.h"
#include "wqx/cdrom.h"
#include "wqx/codes.h"

namespace wqx::test {
namespace {

constexpr WQX_HWND kWindow = 0x4D2;
constexpr std::uint32_t kPiece = 65536;
// A 64 MiB device in mode 2 whose CD-ROM unit holds 2 MiB (1,024 blocks).
constexpr std::uint64_t kCdromBlocks = 1024;
constexpr std::uint64_t kMessagesPublicSectors = 64 * 2048 - kCdromBlocks * 4;

// The window and lparam are left out because messages() checks them for each entry; what remains
// is what the cases differ in.
struct Message {
    std::uint32_t id;
    std::uintptr_t wparam;
    bool operator==(const Message&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Message& m) { return out << m.id << "(" << m.wparam << ")"; }

constexpr Message Progress(std::uintptr_t percent) { return {WM_TASK_PROGRESS, percent}; }
constexpr Message kSuccess{WM_ISO_UPDATE_SUCCESS, 0};
constexpr Message kFail{WM_ISO_UPDATE_FAIL, 0};
constexpr Message kNotStarted{WM_TASK_NOT_STARTED, 0};

// Address and length of one write in the unit's 2,048-byte blocks, as decoded from the command.
struct Write {
    std::uint32_t block;
    std::uint16_t blocks;
    bool operator==(const Write&) const = default;
};

// Prints the length before the address: 32@64 is a write of 32 blocks at block 64.
std::ostream& operator<<(std::ostream& out, const Write& w) { return out << w.blocks << "@" << w.block; }

class IsoUpdateTest : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        device_ = add_with_layout(sim::Model::M4190, Layout(2, 0, kMessagesPublicSectors));
        cdrom_ = letter_of(device_, 0);
        image_ = sim::unique_temp_path("wqx-image");
    }

    void TearDown() override {
        // Removing a file that does not exist is no error, which the case without an image relies
        // on.
        std::filesystem::remove(image_);
        DeviceFixture::TearDown();
    }

    std::vector<std::uint8_t> make_image(std::size_t size, std::uint32_t seed = 5) {
        const auto bytes = RandomBytes(size, seed);
        std::ofstream(image_, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return bytes;
    }

    // Starts the worker and waits until it has let go of the device.
    int run_worker(char letter) {
        const int started = UpdateISO(image_.string().c_str(), 0, letter, kWindow);
        cdrom::WaitForIsoWorkers();
        return started;
    }

    std::vector<Message> messages() {
        std::vector<Message> out;
        for (const auto& m : host().headless_messages().history()) {
            EXPECT_EQ(m.window, kWindow);
            EXPECT_EQ(m.lparam, 0);
            out.push_back({m.message, m.wparam});
        }
        return out;
    }

    // Refused writes are listed too, since the trace records what was sent and not what succeeded.
    // Other commands are filtered out by the opcode 0x2A.
    std::vector<Write> writes() {
        std::vector<Write> out;
        for (const auto& e : Commands(bench(), device_.id, 0x2A)) out.push_back({CdbLba(e), CdbCount(e)});
        return out;
    }

    sim::BenchDevice device_;
    char cdrom_ = 0;
    std::filesystem::path image_;
};

// One run of the worker. The optional fields and the device flag select what goes wrong, and the
// two lists hold the full expected sequences, so an extra message or write fails the case as well.
struct WorkerCase {
    const char* name;
    std::optional<std::size_t> image_size;  // none: no image file
    std::optional<sim::Fault> fault;
    bool device = true;  // false: a letter with no unit
    std::vector<Message> messages;
    std::vector<Write> writes;
};

void PrintTo(const WorkerCase& c, std::ostream* os) { *os << c.name; }

class IsoWorkerTest : public IsoUpdateTest, public ::testing::WithParamInterface<WorkerCase> {};

TEST_P(IsoWorkerTest, PostsItsProgressAndOutcome) {
    const WorkerCase& c = GetParam();
    if (c.image_size) make_image(*c.image_size);
    if (c.fault) bench().controller(device_.id).add_fault(*c.fault);
    // Starting succeeds even for the letter without a unit; that failure arrives as a message.
    EXPECT_EQ(run_worker(c.device ? cdrom_ : 'Q'), 1);
    EXPECT_EQ(messages(), c.messages);
    EXPECT_EQ(writes(), c.writes);
}

const WorkerCase kWorkerCases[] = {
    {"ThreePieces",
     3 * kPiece,
     std::nullopt,
     true,
     {Progress(0), Progress(33), Progress(66), kSuccess, Progress(0), Progress(100)},
     {{0, 32}, {32, 32}, {64, 32}}},
    {"ShortLastPiece",
     kPiece + 2048 * 5 + 100,
     std::nullopt,
     true,
     {Progress(0), Progress(50), kSuccess, Progress(0), Progress(100)},
     {{0, 32}, {32, 6}}},
    // The file is read several pieces at a time: pieces of a later read, and a short
    // last piece at the start of one.
    {"ImageOfSeveralReads",
     8 * kPiece + 100,
     std::nullopt,
     true,
     {Progress(0), Progress(11), Progress(22), Progress(33), Progress(44), Progress(55), Progress(66), Progress(77),
      Progress(88), kSuccess, Progress(0), Progress(100)},
     {{0, 32}, {32, 32}, {64, 32}, {96, 32}, {128, 32}, {160, 32}, {192, 32}, {224, 32}, {256, 1}}},
    {"RefusedPieceOfALaterRead",
     6 * kPiece,
     sim::Fault{0x2A, std::nullopt, 4, 1},
     true,
     {Progress(0), Progress(16), Progress(33), Progress(50), Progress(66), kFail, Progress(0), Progress(100)},
     {{0, 32}, {32, 32}, {64, 32}, {96, 32}, {128, 32}}},
    {"EmptyImage", 0, std::nullopt, true, {kSuccess, Progress(0), Progress(100)}, {}},
    {"MissingImage", std::nullopt, std::nullopt, true, {Progress(0), kFail, Progress(0), Progress(100)}, {}},
    {"RefusedPiece",
     3 * kPiece,
     sim::Fault{0x2A, std::nullopt, 1, 1},
     true,
     {Progress(0), Progress(33), kFail, Progress(0), Progress(100)},
     {{0, 32}, {32, 32}}},
    {"NoDevice", 3 * kPiece, std::nullopt, false, {kNotStarted}, {}},
};

INSTANTIATE_TEST_SUITE_P(Images, IsoWorkerTest, ::testing::ValuesIn(kWorkerCases),
                         [](const auto& p) { return std::string(p.param.name); });

// The unit holds the image and, after it, zeros to the end of its last block: never
// bytes of an earlier piece or an earlier read of the file.
class IsoContentTest : public IsoUpdateTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(IsoContentTest, TheLastBlockIsCompletedWithZeros) {
    const std::size_t size = GetParam();
    const std::uint32_t blocks = static_cast<std::uint32_t>((size + 2047) / 2048);
    const auto image = make_image(size);
    ASSERT_EQ(run_worker(cdrom_), 1);
    const auto unit = read_blocks(cdrom_, 0, blocks, 2048);
    ASSERT_EQ(unit.size(), std::size_t{blocks} * 2048);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), unit.begin()));
    EXPECT_TRUE(std::all_of(unit.begin() + static_cast<std::ptrdiff_t>(image.size()), unit.end(),
                            [](std::uint8_t b) { return b == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Sizes, IsoContentTest,
                         ::testing::Values(kPiece + 2048 * 5 + 100,  // within the first read
                                           4 * kPiece,               // one whole read
                                           9 * kPiece + 2048 * 3 + 1,  // the third read, short
                                           12 * kPiece - 7));          // the end of the third read


TEST_F(IsoUpdateTest, TheBlockingFormPostsNoOutcome) {
    make_image(3 * kPiece);
    bench().controller(device_.id).add_fault({0x2A, std::nullopt, 2, 1});
    EXPECT_EQ(UpdateISOSync(image_.string().c_str(), cdrom_), 0);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(writes(), (std::vector<Write>{{0, 32}, {32, 32}, {64, 32}}));

    // With a window it reports progress, still without an outcome.
    EXPECT_EQ(UpdateISO(image_.string().c_str(), 1, cdrom_, kWindow), 1);
    EXPECT_EQ(messages(), (std::vector<Message>{Progress(0), Progress(33), Progress(66)}));
}

TEST_F(IsoUpdateTest, AnImageLargerThanTheUnitFailsWhereTheDeviceRefusesIt) {
    // The piece that would cross the unit's end is refused.
    make_image(kCdromBlocks * 2048 + 2048);
    EXPECT_EQ(UpdateISOSync(image_.string().c_str(), cdrom_), 0);
    const auto w = writes();
    ASSERT_EQ(w.size(), kCdromBlocks / 32 + 1);
    EXPECT_EQ(w.back(), (Write{static_cast<std::uint32_t>(kCdromBlocks), 1}));
    const auto traced = Commands(bench(), device_.id, 0x2A);
    EXPECT_EQ(traced.back().sense, (sim::Sense{0x05, 0x21, 0x00}));
}

TEST_F(IsoUpdateTest, TheWorkerKeepsItsOwnCopyOfTheBlock) {
    make_image(kPiece);
    ThreadDataStruct block{};
    std::snprintf(block.HostPath, sizeof block.HostPath, "%s", image_.string().c_str());
    block.DriveLetter = cdrom_;
    block.Window = kWindow;
    std::thread worker([&block] { UpdateISOThread(&block); });
    while (std::atomic_ref<std::int32_t>(block.Started).load() == 0) std::this_thread::yield();
    // Once the flag is set the worker must not read the block again.
    std::memset(block.HostPath, 0, sizeof block.HostPath);
    block.DriveLetter = 'Q';
    block.Window = 0;
    worker.join();
    EXPECT_EQ(messages(), (std::vector<Message>{Progress(0), kSuccess, Progress(0), Progress(100)}));
    EXPECT_EQ(writes(), (std::vector<Write>{{0, 32}}));
}

}  // namespace
}  // namespace wqx::test
