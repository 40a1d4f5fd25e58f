#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/store/store.h"
#include "temp_dir.h"

namespace wqx::sim {
namespace {

using Lines = std::vector<std::string>;

std::uint64_t size_of(const fs::path& file) {
    std::error_code missing;
    const auto size = fs::file_size(file, missing);
    return missing ? 0 : size;
}

class TraceTest : public ::testing::Test {
protected:
    test::TempDir tmp;
    fs::path dir = tmp.path() / "dev";
    DeviceDir device{dir};
};

TEST_F(TraceTest, AppendReadAndClear) {
    const FileLock lock = device.lock();
    const Lines lines{"{\"op\":240,\"sub\":4}", "", "  spaced \xE4\xB8\xAD  "};
    for (const auto& line : lines) device.append_trace(line);
    EXPECT_EQ(device.read_trace(), lines);
    device.clear_trace();
    EXPECT_TRUE(device.read_trace().empty());
    device.append_trace("after");
    EXPECT_EQ(device.read_trace(), Lines{"after"});
}

// A symbolic link in the trace's place is refused, never followed out of the bench.
TEST_F(TraceTest, ALinkInTheTracesPlaceIsNotFollowed) {
    const fs::path outside = tmp.path() / "outside.txt";
    std::ofstream(outside) << "kept\n";
    fs::create_directories(dir);
    std::error_code refused;
    fs::create_symlink(outside, dir / "trace.log", refused);
    if (refused || !fs::is_symlink(dir / "trace.log")) GTEST_SKIP() << "no symbolic link can be made here";
    DeviceDir linked{dir};
    const FileLock lock = linked.lock();
    EXPECT_THROW(linked.append_trace("one"), StoreError);
    EXPECT_EQ(size_of(outside), 5u);
}

TEST_F(TraceTest, ALineWithALineBreakIsRefused) {
    const FileLock lock = device.lock();
    device.append_trace("one");
    EXPECT_THROW(device.append_trace("two\nthree"), StoreError);
    EXPECT_EQ(device.read_trace(), Lines{"one"});
}

TEST_F(TraceTest, ATailCutShortIsNotAnEntry) {
    const FileLock lock = device.lock();
    std::ofstream(dir / "trace.log", std::ios::binary) << "a\nb\n{\"op\":4";
    EXPECT_EQ(device.read_trace(), (Lines{"a", "b"}));
}

// Each process keeps its own view of the folder; a clear by one must not leave the
// other appending to a file that is no longer the trace.
TEST_F(TraceTest, AppendsAfterAnotherViewClearedReachTheTrace) {
    DeviceDir other(dir);
    const FileLock lock = device.lock();
    device.append_trace("old");
    other.clear_trace();
    device.append_trace("new");
    other.append_trace("from other");
    EXPECT_EQ(other.read_trace(), (Lines{"new", "from other"}));
}

// A writer killed (or stopped by a full disk) half-way through a line leaves a tail
// without its line break; whoever appends next, this view or another one, starts on a
// new line, so the entries after the tail are all there.
TEST_F(TraceTest, AppendsAfterATornLineStartOnANewLine) {
    DeviceDir other(dir);
    const FileLock lock = device.lock();
    device.append_trace("one");
    std::ofstream(dir / "trace.log", std::ios::binary | std::ios::app) << "{\"seq\":2,\"to";
    device.append_trace("three");
    other.append_trace("four");
    std::ofstream(dir / "trace.log", std::ios::binary | std::ios::app) << "{\"se";
    other.append_trace("five");
    device.append_trace("six");
    EXPECT_EQ(device.read_trace(), (Lines{"one", "{\"seq\":2,\"to", "three", "four", "{\"se", "five", "six"}));
}

// Numbered appends skip asking the file for its end while the numbers follow on from
// the view's own last line; a writer that took a number in between and was killed
// half-way still gets its torn tail closed.
TEST_F(TraceTest, NumberedAppendsNoticeAWriterInBetween) {
    DeviceDir other(dir);
    const FileLock lock = device.lock();
    device.append_trace("one", 1);
    std::ofstream(dir / "trace.log", std::ios::binary | std::ios::app) << "{\"seq\":2,\"to";
    device.append_trace("three", 3);
    other.append_trace("four", 4);
    device.append_trace("five", 5);
    device.append_trace("six", 6);
    EXPECT_EQ(device.read_trace(), (Lines{"one", "{\"seq\":2,\"to", "three", "four", "five", "six"}));
}

TEST_F(TraceTest, KeepsTheNewestLinesOnceTwiceTheRetainedSizeIsPassed) {
    constexpr std::uint64_t keep = DeviceDir::kTraceKeepBytes;
    constexpr std::size_t line_size = 4000;
    const auto line_for = [](std::size_t n) {
        std::string line = "#" + std::to_string(n) + " ";
        line.resize(line_size - 1, static_cast<char>('a' + n % 26));
        return line;
    };
    const FileLock lock = device.lock();
    DeviceDir other(dir);

    const std::size_t count = 3 * keep / line_size;  // crosses the limit once, and grows again
    std::uint64_t largest = 0;
    for (std::size_t n = 0; n < count; ++n) {
        device.append_trace(line_for(n));
        largest = std::max<std::uint64_t>(largest, size_of(dir / "trace.log"));
    }
    other.append_trace(line_for(count));

    EXPECT_LE(largest, keep + line_size);
    const Lines lines = device.read_trace();
    ASSERT_FALSE(lines.empty());
    std::uint64_t bytes = 0;
    const std::size_t first = count + 1 - lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(lines[i], line_for(first + i)) << "line " << i;
        bytes += lines[i].size() + 1;
    }
    EXPECT_GT(first, 0u) << "nothing was dropped";
    EXPECT_GE(bytes, keep);
    EXPECT_LE(bytes, 2 * keep + line_size);
    EXPECT_EQ(bytes, size_of(dir / "trace.log") + size_of(dir / "trace.log.1"));
}

// A view that appended once and then stayed idle still holds the segment it wrote, which
// the first rotation makes the older one; the next rotation drops that file while the
// idle view holds it, and the idle view's next line goes to the current segment.
TEST_F(TraceTest, RotationsGoOnWhileAnIdleViewHoldsTheOlderSegment) {
    const FileLock lock = device.lock();
    DeviceDir idle(dir);
    idle.append_trace("idle");
    const std::string line(4000, 'x');
    std::size_t rotations = 0;
    for (std::uint64_t before = size_of(dir / "trace.log"); rotations < 2;) {
        device.append_trace(line);
        const std::uint64_t now = size_of(dir / "trace.log");
        if (now < before) ++rotations;
        before = now;
    }
    idle.append_trace("back");
    const Lines lines = device.read_trace();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "back");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "idle"), 0) << "the dropped segment is still read";
}

}  // namespace
}  // namespace wqx::sim
