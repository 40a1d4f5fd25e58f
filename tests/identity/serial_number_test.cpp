// The serial number and the USB ids read out of the CID block.
#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <string>

#include "tests/reserved/bench_layouts.h"
#include "wqx/access.h"
#include "wqx/identity.h"

namespace wqx::test {
namespace {

// Offset of the serial's string descriptor in the CID block: 146 with Older, 178 with the other
// models.
std::size_t SerialAt(sim::Model model) { return model == sim::Model::Older ? 146 : 146 + 32; }

struct DescriptorCase {
    const char* name;
    // Counts the two header bytes as well as two bytes per character: 10 stands for four
    // characters, 80 for thirty-nine.
    std::uint8_t length;               // the descriptor's length byte
    std::vector<std::uint16_t> chars;  // its characters
    std::string text;                  // the serial text the library reads
};

// Characters 'A', 'B', ...: enough for any length byte.
std::vector<std::uint16_t> Letters(std::size_t n) {
    std::vector<std::uint16_t> chars;
    for (std::size_t i = 0; i < n; ++i) chars.push_back(static_cast<std::uint16_t>('A' + i % 26));
    return chars;
}

// The alphabet starts over after 'Z', so 31 characters are A to Z followed by A to E.
std::string LetterText(std::size_t n) {
    std::string text;
    for (const std::uint16_t c : Letters(n)) text.push_back(static_cast<char>(c));
    return text;
}

// Lengths 0 to 3 hold no complete character and must give an empty text. Real letters are stored
// behind them, so a subtraction of the header that wrapped below zero would become visible. The
// last row stores 39 characters, of which 31 are kept.
const DescriptorCase kDescriptors[] = {
    {"LengthZero", 0, Letters(4), ""},
    {"LengthOne", 1, Letters(4), ""},
    {"LengthTwo", 2, Letters(4), ""},
    {"LengthThree", 3, Letters(4), ""},
    // Only the low byte of a character is kept.
    {"LowBytes",
     10,
     {0x0141, 'b', 0x2043, '9'},
     "Ab"
     "C9"},
    {"LongerThanTheBuffer", 80, Letters(39), LetterText(31)},
};

class SerialNumberTest : public DeviceFixture, public ::testing::WithParamInterface<sim::Model> {
protected:
    sim::BenchDevice with_descriptor(const DescriptorCase& c) {
        sim::AddOptions options;
        options.model = GetParam();
        const sim::BenchDevice d = add_device(options);
        const std::size_t at = SerialAt(GetParam());
        // The old descriptor is cleared first, so that remains of the bench's own serial cannot
        // pass for characters of the case.
        return RewriteBlocks(bench(), d.id, [&](std::vector<std::uint8_t>& cid, std::vector<std::uint8_t>&) {
            std::fill(cid.begin() + static_cast<std::ptrdiff_t>(at), cid.begin() + static_cast<std::ptrdiff_t>(at + 62),
                      0);
            cid[at] = c.length;
            // 0x03 is the USB type of a string descriptor. Its characters follow as 16-bit values,
            // low byte first.
            cid[at + 1] = 0x03;
            for (std::size_t i = 0; i < c.chars.size(); ++i) {
                cid[at + 2 + 2 * i] = static_cast<std::uint8_t>(c.chars[i]);
                cid[at + 3 + 2 * i] = static_cast<std::uint8_t>(c.chars[i] >> 8);
            }
        });
    }
};

TEST_P(SerialNumberTest, TheTextIsTheLowBytesOfTheDescriptorsCharacters) {
    for (const DescriptorCase& c : kDescriptors) {
        SCOPED_TRACE(c.name);
        const sim::BenchDevice d = with_descriptor(c);
        char serial[WQX_SERIAL_BUFFER];
        // The filler makes a missing terminator visible, and strnlen keeps the comparison inside
        // the buffer in that case.
        std::memset(serial, 'x', sizeof serial);
        EXPECT_EQ(GetSerialNumber(serial, letter_of(d)), 1);
        EXPECT_EQ(std::string(serial, strnlen(serial, sizeof serial)), c.text);
        // Unplugged at the end of each round, so devices do not pile up across the rows. The
        // checks before it are EXPECTs, because a failed ASSERT would leave the test and skip the
        // remaining rows.
        bench().unplug(d.id);
    }
}

TEST_P(SerialNumberTest, TheBenchSerialReadsBackInBothForms) {
    sim::AddOptions options;
    options.model = GetParam();
    options.serial = "SN-0042";
    const sim::BenchDevice d = add_device(options);
    char serial[WQX_SERIAL_BUFFER] = {};
    ASSERT_EQ(GetSerialNumber(serial, letter_of(d)), 1);
    EXPECT_STREQ(serial, "SN-0042");

    DiskInfo record{};
    ASSERT_EQ(OpenSpecificWQXDisk(&record, letter_of(d), nullptr, nullptr), 1);
    // FormatSerialNumber works on a record that is already open and locked, so the order is open,
    // lock, format, unlock, close.
    LockWQXDisk(&record, 0);
    std::uint16_t wide[WQX_SERIAL_BUFFER];
    // With this filler, the zero checked behind the text can only come from the call.
    std::fill(std::begin(wide), std::end(wide), std::uint16_t{0xFFFF});
    // The function takes the address of a pointer, which an array cannot supply directly.
    std::uint16_t* text = wide;
    EXPECT_EQ(FormatSerialNumber(&record, &text), 1);
    UnLockWQXDisk(&record, 0);
    CloseWQXDisk(&record);
    const std::u16string expected = u"SN-0042";
    EXPECT_EQ(std::u16string(wide, wide + expected.size()), expected);
    EXPECT_EQ(wide[expected.size()], 0);
}

TEST_P(SerialNumberTest, AFailedReadGivesAnEmptyText) {
    sim::AddOptions options;
    options.model = GetParam();
    const sim::BenchDevice d = add_device(options);
    // The second command byte for reading the CID block differs: 0x01 with M4190QT, 0x02 with the
    // others. A fault on the wrong one would leave the read working.
    const std::uint8_t sub = GetParam() == sim::Model::M4190QT ? 0x01 : 0x02;
    bench().controller(d.id).add_fault({0xF0, sub, 0, 0});
    char serial[WQX_SERIAL_BUFFER];
    std::memset(serial, 'x', sizeof serial);
    EXPECT_EQ(GetSerialNumber(serial, letter_of(d)), 0);
    // Four zero bytes are expected, so a lone terminator in front of the old contents is not
    // enough.
    EXPECT_EQ(std::string(serial, 4), std::string(4, '\0'));

    std::uint16_t vid = 1, pid = 1;
    // Unlike GetSerialNumber, this still returns 1 when the block cannot be read and sets both ids
    // to 0. Callers cannot take the 1 as proof that ids were found.
    EXPECT_EQ(GetVidPid(letter_of(d), &vid, &pid), 1);
    EXPECT_EQ(vid, 0);
    EXPECT_EQ(pid, 0);
}

INSTANTIATE_TEST_SUITE_P(Models, SerialNumberTest,
                         ::testing::Values(sim::Model::Older, sim::Model::M4190, sim::Model::M4190QT),
                         [](const auto& p) { return std::string(sim::model_name(p.param)); });

struct SlotCase {
    const char* name;
    std::size_t slot;        // where the device descriptor is moved to
    std::uint16_t vid, pid;  // what GetVidPid reports
};

void PrintTo(const SlotCase& c, std::ostream* os) { *os << c.name; }

class VidPidTest : public DeviceFixture, public ::testing::WithParamInterface<SlotCase> {};

TEST_P(VidPidTest, TheFirstDeviceDescriptorSlotGivesTheIds) {
    const SlotCase& c = GetParam();
    sim::AddOptions options;
    options.pid = 0x2345;
    sim::BenchDevice d = add_device(options);
    d = RewriteBlocks(bench(), d.id, [&](std::vector<std::uint8_t>& cid, std::vector<std::uint8_t>&) {
        if (c.slot == 0) return;
        // Slot 0 loses its descriptor marker but keeps other ids; the real one moves.
        const std::uint8_t moved[12] = {0x12, 0x01, 0, 2, 0, 0, 0, 64, 0x34, 0x12, 0x78, 0x56};
        // The ids are stored low byte first at offsets 8 to 11 of the descriptor: 0x34, 0x12 is
        // 0x1234 and 0x78, 0x56 is 0x5678.
        std::copy(std::begin(moved), std::end(moved), cid.begin() + static_cast<std::ptrdiff_t>(c.slot));
        // A device descriptor starts with 0x12, 0x01, so changing the first byte is enough to
        // disqualify slot 0.
        cid[0] = 0x11;
        cid[8] = 0xAA;
        cid[9] = 0xAA;
        cid[10] = 0xBB;
        cid[11] = 0xBB;
    });
    std::uint16_t vid = 0, pid = 0;
    EXPECT_EQ(GetVidPid(letter_of(d), &vid, &pid), 1);
    EXPECT_EQ(vid, c.vid);
    EXPECT_EQ(pid, c.pid);
}

// The last row puts the descriptor at 128, where it is no longer looked for. The result then falls
// back to the ids at the start of the block, 0xAAAA and 0xBBBB, although slot 0 has no marker.
const SlotCase kSlots[] = {
    {"AtZero", 0, 0x1E3D, 0x2345},
    {"InALaterSlot", 48, 0x1234, 0x5678},
    {"InTheLastSlot", 112, 0x1234, 0x5678},
    {"BeyondTheSlots", 128, 0xAAAA, 0xBBBB},
};

INSTANTIATE_TEST_SUITE_P(Slots, VidPidTest, ::testing::ValuesIn(kSlots),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(DeviceFixture, IdentityOfALetterWithoutAUnitIsRefused) {
    // A device is present, so the refusals concern the letter 'Q' and not an empty bench.
    add_device();
    char serial[WQX_SERIAL_BUFFER] = {};
    std::uint16_t vid = 0, pid = 0;
    EXPECT_EQ(GetSerialNumber(serial, 'Q'), 0);
    EXPECT_EQ(GetVidPid('Q', &vid, &pid), 0);
}

}  // namespace
}  // namespace wqx::test
