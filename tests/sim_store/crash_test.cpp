// A writer killed at random moments must leave a bench that opens, with every file
// holding one of the values that were written.
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "le64.h"
#include "sim/store/store.h"
#include "temp_dir.h"

namespace wqx::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kMediaSize = 1 << 20;
constexpr std::uint64_t kSectors = 64;
constexpr std::size_t kSector = 512;
constexpr int kRounds = 30;

// Every value written for step i can be recognised and checked whole.
nlohmann::json doc_for(std::uint64_t i) {
    // The length and the letter both follow from i, so a mix of two steps does not compare equal:
    // step 27 gives 28 times 'b'.
    return {{"i", i}, {"pad", std::string(i % 3000 + 1, static_cast<char>('a' + i % 26))}};
}

// The first 8 bytes hold i and the rest repeat its low byte: 300 is stored as 2C 01 and six zeros,
// then 2C to the end. The size must be at least 8 for le64 to read i back.
Bytes tagged(std::uint64_t i, std::size_t size) {
    Bytes bytes = test::le64_bytes(i);
    bytes.resize(size, static_cast<std::uint8_t>(i));
    return bytes;
}

Bytes blob_for(std::uint64_t i) { return tagged(i, 8 + i % 5000); }
Bytes sector_for(std::uint64_t i) { return tagged(i, kSector); }
std::string trace_for(std::uint64_t i) { return "i=" + std::to_string(i); }

// The order matters to expect_loadable: state.json goes first and the bench counter last, so after
// a kill the step in state.json is the newest and the others are at that step or one behind.
void write_step(BenchDir& bench, DeviceDir& device, std::uint64_t i) {
    {
        const FileLock lock = device.lock();
        device.write_doc("state.json", doc_for(i));
        device.write_blob("blob.bin", blob_for(i));
        if (!device.media(kMediaSize).write((i % kSectors) * kSector, sector_for(i)))
            throw std::runtime_error("media write refused");
        device.append_trace(trace_for(i));
        device.generation().bump();
    }
    bench.update([i](nlohmann::json& doc) {
        doc["counter"] = i;
        return true;
    });
}

// Redoes the step it finds (a kill may have cut it short), then writes new steps for
// ever, telling the parent once the first new step is complete. Argument: the bench.
const test::Role kWriter("crash_writer", [](const test::Args& args) -> int {
    BenchDir bench = BenchDir::open(test::arg_path(args.at(0)));
    DeviceDir device = bench.device(1);
    std::uint64_t i = 0;
    // Without the redo a gap could remain. If a kill at step 5 came after state.json but before
    // the media write, and the next writer died early in step 7, only step 6 would be checked; had
    // it died early in step 6, sector 5 would be missing. On a new bench there is no document and
    // the first step is 1.
    if (const auto doc = device.read_doc("state.json")) {
        i = doc->at("i").get<std::uint64_t>();
        write_step(bench, device, i);
    }
    write_step(bench, device, ++i);
    // Sent only after a whole new step, which is why each round may demand a higher step and
    // higher generations than the last.
    test::signal_ready();
    for (;;) write_step(bench, device, ++i);
});

struct Seen {
    std::uint64_t step = 0;
    std::uint64_t device_generation = 0;
    std::uint64_t bench_generation = 0;
};

bool one_of_last_two(std::uint64_t value, std::uint64_t step) { return value == step || value + 1 == step; }

// A failed ASSERT returns early and leaves seen unchanged; the caller's ASSERT_NO_FATAL_FAILURE
// then ends the test.
void expect_loadable(const fs::path& dir, Seen& seen) {
    const BenchDir bench = BenchDir::open(dir);
    DeviceDir device = bench.device(1);

    const auto doc = device.read_doc("state.json");
    ASSERT_TRUE(doc.has_value());
    const auto step = doc->at("i").get<std::uint64_t>();
    EXPECT_EQ(*doc, doc_for(step));
    EXPECT_GT(step, seen.step);

    const auto blob = device.read_blob("blob.bin");
    ASSERT_TRUE(blob.has_value());
    // The blob is checked against the step in its own first bytes, as it may rightly be one behind
    // state.json.
    EXPECT_EQ(*blob, blob_for(test::le64(*blob)));
    EXPECT_TRUE(one_of_last_two(test::le64(*blob), step)) << test::le64(*blob) << " vs " << step;

    const auto counter = bench.read().at("counter").get<std::uint64_t>();
    EXPECT_TRUE(one_of_last_two(counter, step)) << counter << " vs " << step;

    // Only the previous step's sector is sure to be written, and the current step uses another
    // slot. At step 65 this reads slot 0, written by step 64. Step 1 has no previous one.
    if (step > 1) {
        Bytes sector(kSector);
        ASSERT_TRUE(device.media(kMediaSize).read(((step - 1) % kSectors) * kSector, sector));
        EXPECT_EQ(sector, sector_for(step - 1));
    }

    const auto trace = device.read_trace();
    ASSERT_FALSE(trace.empty());
    EXPECT_TRUE(trace.back() == trace_for(step) || trace.back() == trace_for(step - 1)) << trace.back();

    const std::uint64_t device_generation = device.generation().read();
    const std::uint64_t bench_generation = bench.generation();
    EXPECT_GT(device_generation, seen.device_generation);
    EXPECT_GT(bench_generation, seen.bench_generation);
    seen = {step, device_generation, bench_generation};
}

// Starts a writer and returns it once it has completed a new step.
test::Child start_writer(const fs::path& dir) {
    test::Child child = test::spawn(kWriter, {test::path_arg(dir)});
    // A child that did not start is returned as it is, so the caller's started() check covers both
    // that and a timeout.
    if (!child.started() || test::wait_ready(child, std::chrono::seconds(60))) return child;
    test::kill_and_reap(child);
    return {};
}

TEST(CrashTest, AWriterKilledAtAnyMomentLeavesABenchThatLoads) {
    test::TempDir tmp;
    const fs::path dir = tmp.path() / "bench";
    BenchDir::create(dir, {{"counter", 0}});

    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> delay_us(0, 20'000);
    Seen seen;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        test::Child writer = start_writer(dir);
        ASSERT_TRUE(writer.started()) << "the writer did not complete a step";
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        // This also waits for the process to be gone, so nothing is still writing when the bench
        // is opened.
        ASSERT_TRUE(test::kill_and_reap(writer)) << "the writer stopped by itself";
        ASSERT_NO_FATAL_FAILURE(expect_loadable(dir, seen));
    }
}

}  // namespace
}  // namespace wqx::sim
