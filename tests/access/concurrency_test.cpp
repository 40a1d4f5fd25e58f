// Entry points called from two threads at once: on two devices of different families
// every answer equals the one a single thread gets, and on one unit the commands of
// one call are never interleaved with another's.
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "access/access_fixture.h"
#include "wqx/access.h"
#include "wqx/identity.h"
#include "wqx/partition.h"

namespace wqx::test {
namespace {

// What the library answers about one letter, as one text for comparison.
std::string Answers(char letter) {
    WqxDiskIdentity id{};
    const int found = GetDiskIdentity(letter, &id);
    char serial[64] = {};
    const int serial_read = GetSerialNumber(serial, letter);
    std::uint32_t total = 0, pub = 0, sec = 0, ind = 0, res = 0;
    std::uint8_t wp = 0;
    const int mode = GetDiskCurrentMode(&total, &pub, &sec, &ind, &res, &wp, letter);
    return std::to_string(found) + " " + id.Model + " family " + std::to_string(id.FamilyCode) + " new " +
           std::to_string(id.IsNewController) + " " + id.Serial + " / " + std::to_string(serial_read) + " " + serial +
           " / mode " + std::to_string(mode) + " " + std::to_string(total) + " " + std::to_string(pub);
}

class ConcurrencyTest : public AccessTest {};

TEST_F(ConcurrencyTest, TwoThreadsOnDevicesOfTwoFamiliesGetTheSingleThreadedAnswers) {
    const BenchDevice newer = add(Model::M4190QT);
    const BenchDevice older = add(Model::Older);
    const char letters[2] = {newer.letters[0].letter, older.letters[0].letter};
    const std::string expected[2] = {Answers(letters[0]), Answers(letters[1])};
    ASSERT_NE(expected[0], expected[1]);

    constexpr int kRounds = 60;
    std::vector<std::string> got[2];
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) got[t].push_back(Answers(letters[t]));
        });
    for (auto& th : threads) th.join();
    for (int t = 0; t < 2; ++t) {
        int wrong = 0;
        for (const auto& answer : got[t]) wrong += answer != expected[t] ? 1 : 0;
        EXPECT_EQ(wrong, 0) << letters[t] << ": expected " << expected[t];
    }
}

// Each call reads the PAR block and then the CID block under its lock; the opening
// INQUIRY comes before the lock and may fall anywhere.
void ExpectWholeCalls(const std::vector<TraceEntry>& sent, std::size_t calls) {
    std::vector<std::uint8_t> reads;
    for (const auto& e : sent)
        if (e.cdb[0] == 0xF0) reads.push_back(e.cdb[1]);
    ASSERT_EQ(reads.size(), 2 * calls);
    for (std::size_t i = 0; i + 1 < reads.size(); i += 2) {
        ASSERT_EQ(reads[i], 0x04) << "command " << i;
        ASSERT_EQ(reads[i + 1], 0x02) << "command " << i + 1;
    }
}

TEST_F(ConcurrencyTest, CallsOnOneDeviceDoNotInterleave) {
    const BenchDevice single = add(Model::M4190);
    const BenchDevice both = add_cdrom_device();
    const struct {
        const char* name;
        BenchDevice device;
        char letters[2];
    } cases[] = {
        {"one unit from two threads", single, {single.letters[0].letter, single.letters[0].letter}},
        {"the two units of one device", both, {both.letters[0].letter, both.letters[1].letter}},
    };
    // The listing the console makes first tells which letters share a device.
    char listed[26] = {};
    ASSERT_EQ(GetSysInfo(listed, nullptr, nullptr), 3);
    constexpr int kRounds = 60;
    for (const auto& c : cases) {
        clear_trace(c.device);
        std::vector<std::thread> threads;
        for (const char letter : c.letters)
            threads.emplace_back([letter] {
                for (int i = 0; i < kRounds; ++i) {
                    WqxDiskIdentity id{};
                    GetDiskIdentity(letter, &id);
                }
            });
        for (auto& th : threads) th.join();
        SCOPED_TRACE(c.name);
        ExpectWholeCalls(commands(c.device), 2 * kRounds);
    }
}

}  // namespace
}  // namespace wqx::test
