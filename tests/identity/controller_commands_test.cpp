// The further controller commands on a record the caller opened and locked: the device
// table, the CID strings and serial number, the reserved size, the direct reserved
// transfers and the 0xDB commands, each checked against the command block the device
// received and against what other entry points read back.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/identity/locked_record.h"
#include "tests/reserved/bench_layouts.h"
#include "wqx/access.h"
#include "wqx/identity.h"
#include "wqx/reserved.h"

namespace wqx::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Pads the listed bytes with zeros to the 16 bytes of a traced command block, so a comparison also
// proves that the bytes not listed were sent as 0.
Bytes Cdb(std::initializer_list<std::uint8_t> head) {
    Bytes cdb(head);
    cdb.resize(16, 0);
    return cdb;
}

// Reads a descriptor at `at`: its first byte is the length including the two header bytes, and
// characters take two bytes, lowest first. A length of 10 gives i = 0, 2, 4, 6 and so four
// characters; a length of 2 gives an empty text. Only the low byte is kept, which is enough for
// ASCII.
std::string DescriptorText(const Bytes& cid, std::size_t at) {
    std::string text;
    for (std::size_t i = 0; i + 2 < cid[at]; i += 2) text.push_back(static_cast<char>(cid[at + 2 + i]));
    return text;
}

// Supplies devices and their command traces to the tests below. A typical test adds a device,
// opens a LockedRecord on its letter, clears the trace to drop the commands of opening, makes the
// call and then compares the trace. Results are confirmed by another route, such as the stored
// CID, a replug or the functions that take a drive letter.
class ControllerCommands : public DeviceFixture {
protected:
    sim::BenchDevice add(sim::Model model, const Layout& layout = Layout()) { return add_with_layout(model, layout); }
    // An opcode of 0 returns the whole trace; another value keeps only the commands that start
    // with it.
    std::vector<sim::TraceEntry> commands(const sim::BenchDevice& d, std::uint8_t op = 0) {
        return Commands(bench(), d.id, op);
    }
};

// ---------------------------------------------------------------------------
// Device table.

TEST_F(ControllerCommands, DeviceTableIsRefreshedAndSelected) {
    const sim::BenchDevice first = add(sim::Model::M4190);
    const sim::BenchDevice second = add(sim::Model::Older);
    EXPECT_EQ(RefreshDeviceTable(), 2);
    ASSERT_EQ(SelectDevice(1), 1);
    EXPECT_EQ(GetSelectedDriveLetter(), letter_of(second));
    // Only the low byte of the index counts, so 0x100 selects entry 0, the first device again.
    ASSERT_EQ(SelectDevice(0x100), 1);  // low 8 bits
    EXPECT_EQ(GetSelectedDriveLetter(), letter_of(first));
    // An index past the last entry is accepted as well. It leaves nothing selected, which shows as
    // letter 0.
    ASSERT_EQ(SelectDevice(WQX_DEVICE_TABLE_SIZE), 1);
    EXPECT_EQ(GetSelectedDriveLetter(), 0);

    LockedRecord record(letter_of(first));
    // The preset 7 shows that the call really writes its output.
    std::uint32_t last = 7;
    ASSERT_EQ(GetSelectedCapacity(record.get(), &last), 1);
    // The value is the number of the last sector, not the sector count: 64 MiB are 131072 sectors,
    // so 131071. It comes from the record passed in, since the selection has no letter at this
    // point.
    EXPECT_EQ(last, 64u * 2048 - 1);
}

// ---------------------------------------------------------------------------
// Null and closed records.

using RecordCall = std::function<int(DiskInfo*)>;

// One entry point wrapped to a common signature, so that a single test body can drive them all
// with a null and a closed record.
struct RecordCase {
    const char* name;
    RecordCall call;
};

// The wrappers pass real buffers and plausible lengths, so the record is the only reason left for
// a failure. A new entry point that takes a record belongs in this list.
const RecordCase kRecordCalls[] = {
    {"GetSelectedCapacity",
     [](DiskInfo* r) {
         std::uint32_t v = 0;
         return GetSelectedCapacity(r, &v);
     }},
    {"ReadUsbStrings",
     [](DiskInfo* r) {
         char a[127], b[127];
         return ReadUsbStrings(r, a, b);
     }},
    {"WriteUsbStrings", [](DiskInfo* r) { return WriteUsbStrings(r, "A", "B"); }},
    {"WriteSerialNumber", [](DiskInfo* r) { return WriteSerialNumber(r, "S", 1); }},
    {"GetReservedBytes",
     [](DiskInfo* r) {
         // Outputs are local to the wrapper because only the result is judged here.
         std::uint32_t v = 0;
         return GetReservedBytes(r, &v);
     }},
    {"ReadReservedDirect",
     [](DiskInfo* r) {
         std::array<std::uint8_t, 512> b{};
         return ReadReservedDirect(r, b.data(), 512, 0);
     }},
    {"WriteReservedDirect",
     [](DiskInfo* r) {
         // One whole sector, a length that the direct transfers accept on an open record; an odd
         // length would be refused for its own sake and hide a missing record check.
         std::array<std::uint8_t, 512> b{};
         return WriteReservedDirect(r, b.data(), 512, 0);
     }},
    {"ReadControllerByte",
     [](DiskInfo* r) {
         std::uint8_t v = 0;
         return ReadControllerByte(r, 1, &v);
     }},
    {"SetControllerPair", [](DiskInfo* r) { return SetControllerPair(r, 1, 2); }},
    {"ReadControllerSectors",
     [](DiskInfo* r) {
         std::array<std::uint8_t, 512> b{};
         return ReadControllerSectors(r, b.data(), 512);
     }},
    {"GetWproSizes",
     [](DiskInfo* r) {
         std::uint32_t a = 0, b = 0, c = 0;
         return GetWproSizes(r, &a, &b, &c);
     }},
    {"LoginStoredPassword", [](DiskInfo* r) { return LoginStoredPassword(r, "x", 1); }},
    {"ChangePasswordOnRecord", [](DiskInfo* r) { return ChangePasswordOnRecord(r, "", 0, "x", 1); }},
    {"GetPasswordHintOnRecord",
     [](DiskInfo* r) {
         char h[16];
         return GetPasswordHintOnRecord(r, h, 16);
     }},
    {"IsPasswordSetOnRecord", [](DiskInfo* r) { return IsPasswordSetOnRecord(r); }},
    {"PassThroughWrite",
     [](DiskInfo* r) {
         std::array<std::uint8_t, 512> b{};
         return PassThroughWrite(r, 0, b.data(), 512, 0x2A, 0);
     }},
    {"PassThroughRead",
     [](DiskInfo* r) {
         std::array<std::uint8_t, 512> b{};
         return PassThroughRead(r, 0, b.data(), 512, 0x28, 0);
     }},
    {"PassThroughWriteRun",
     [](DiskInfo* r) {
         std::array<std::uint8_t, 512> b{};
         return PassThroughWriteRun(r, 0, b.data(), 512, 0x2A, 0);
     }},
    {"PassThroughReadRun",
     [](DiskInfo* r) {
         std::array<std::uint8_t, 512> b{};
         return PassThroughReadRun(r, 0, b.data(), 512, 0x28, 0);
     }},
    {"FormatFat32Direct", [](DiskInfo* r) { return FormatFat32Direct(r, 0, 200000, 0, ""); }},
};

// Combines the fixture with a parameter. The fixture already has the GoogleTest base class, so
// only the parameter interface is added.
class RecordChecks : public ControllerCommands, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(RecordChecks, NullOrClosedRecordFailsWithNothingSent) {
    const sim::BenchDevice d = add(sim::Model::M4190, Layout(0, 1024, 0, 0, "pw"));
    EXPECT_EQ(GetParam().call(nullptr), 0);
    LockedRecord record(letter_of(d));
    // Without this check a record that never opened would make the closed case pass for the wrong
    // reason.
    ASSERT_TRUE(record.opened());
    // The record is closed while its object stays in scope, so the pointer passed below is still
    // valid and only the state differs.
    record.release();
    // Opening the record sends commands of its own, so the trace must be cleared after the release
    // for the empty check to mean anything.
    bench().controller(d.id).clear_trace();
    EXPECT_EQ(GetParam().call(record.get()), 0);
    EXPECT_TRUE(commands(d).empty());
}

INSTANTIATE_TEST_SUITE_P(Calls, RecordChecks, ::testing::ValuesIn(kRecordCalls),
                         [](const auto& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------------------
// USB strings and serial number.

class UsbStrings : public ControllerCommands, public ::testing::WithParamInterface<sim::Model> {
protected:
    // The descriptors lie 32 bytes further into the CID on the newer models. Adding this to the
    // older offsets, 22 for the vendor, 84 for the product and 146 for the serial number, lets one
    // test body serve all three models.
    std::size_t shift() const { return GetParam() == sim::Model::Older ? 0 : 32; }
};

TEST_P(UsbStrings, WrittenTextsAreReadBackAndShownAfterAReplug) {
    const sim::BenchDevice d = add(GetParam());
    {
        // The record lives only in this block, so it is gone before the device is replugged and
        // opened again by its letter.
        LockedRecord record(letter_of(d));
        char vendor[WQX_DESCRIPTOR_TEXT_BUFFER], product[WQX_DESCRIPTOR_TEXT_BUFFER];
        ASSERT_EQ(ReadUsbStrings(record.get(), vendor, product), 1);
        EXPECT_STREQ(vendor, "Generic");
        EXPECT_STREQ(product, "USB Flash Disk");
        ASSERT_EQ(WriteUsbStrings(record.get(), "Twenty characters..", "ACME"), 1);
        ASSERT_EQ(ReadUsbStrings(record.get(), vendor, product), 1);
        EXPECT_STREQ(vendor, "Twenty characters..");
        EXPECT_STREQ(product, "ACME");
    }
    // The product's old characters stay behind its new length; the serial behind both is untouched.
    const Bytes cid = StoredCid(bench(), d.id);
    // The length byte counts two header bytes and two bytes for each character, so "ACME" gives
    // 10.
    EXPECT_EQ(cid[84 + shift()], 2 * 4 + 2);
    // Writing four characters leaves the fifth of the old text in place, two header bytes and
    // eight text bytes into the descriptor. A reader must go by the length and not look for an end
    // mark.
    EXPECT_EQ(cid[84 + shift() + 2 + 2 * 4], 'F');  // "USB Flash Disk"
    EXPECT_EQ(DescriptorText(cid, 146 + shift()), d.identity.serial);

    // The device may come back with another letter, so the returned one is used from here on.
    // Reading the identity now shows that the new texts were stored and did not live only in the
    // open record.
    const sim::BenchDevice plugged = bench().replug(d.id);
    WqxDiskIdentity identity{};
    ASSERT_EQ(GetDiskIdentity(letter_of(plugged), &identity), 1);
    EXPECT_STREQ(identity.Vendor, "Twenty characters..");
    EXPECT_STREQ(identity.Product, "ACME");
}

TEST_P(UsbStrings, EmptyTextKeepsTheOldCharactersBehindItsLength) {
    const sim::BenchDevice d = add(GetParam());
    {
        LockedRecord record(letter_of(d));
        ASSERT_EQ(WriteUsbStrings(record.get(), "", "Stick"), 1);
        // The vendor buffer starts as "x", so the empty text below must have been written by the
        // call.
        char vendor[WQX_DESCRIPTOR_TEXT_BUFFER] = "x", product[WQX_DESCRIPTOR_TEXT_BUFFER];
        ASSERT_EQ(ReadUsbStrings(record.get(), vendor, product), 1);
        EXPECT_STREQ(vendor, "");
    }
    const Bytes cid = StoredCid(bench(), d.id);
    // An empty text still has its two header bytes, so the length is 2 and not 0; the 'G' of
    // "Generic" stays behind it.
    EXPECT_EQ(cid[22 + shift()], 2);
    EXPECT_EQ(cid[22 + shift() + 2], 'G');
}

TEST_P(UsbStrings, OverlongTextsAreRefusedWithNothingWritten) {
    const sim::BenchDevice d = add(GetParam());
    LockedRecord record(letter_of(d));
    // One character above the limit of 20. It is tried in both positions because a good first text
    // must not be written before the second one is refused.
    const std::string longer(21, 'x');
    EXPECT_EQ(WriteUsbStrings(record.get(), longer.c_str(), "ok"), 0);
    EXPECT_EQ(WriteUsbStrings(record.get(), "ok", longer.c_str()), 0);
    EXPECT_EQ(WriteUsbStrings(record.get(), nullptr, "ok"), 0);
    // Opening the record has left commands in the trace, so only 0xF1, the CID write, is ruled out
    // and not the whole trace.
    for (const auto& e : commands(d)) EXPECT_NE(e.cdb[0], 0xF1) << e.to_text();
}

// The model name becomes part of the test name. The "M" in front keeps it from starting with a
// digit.
INSTANTIATE_TEST_SUITE_P(Models, UsbStrings,
                         ::testing::Values(sim::Model::Older, sim::Model::M4190, sim::Model::M4190QT),
                         [](const auto& test) { return "M" + std::string(sim::model_name(test.param)); });

TEST_F(ControllerCommands, SerialNumberIsWrittenThroughTheFirstCidSector) {
    const sim::BenchDevice d = add(sim::Model::Older);
    {
        LockedRecord record(letter_of(d));
        // Drops the commands of opening, so the exact count of two below covers the write alone.
        bench().controller(d.id).clear_trace();
        ASSERT_EQ(WriteSerialNumber(record.get(), "NEWSERIAL42", 11), 1);
    }
    const auto trace = commands(d);
    // The text is put into the stored block by a read followed by a write of the same 512 bytes.
    // Without the read, the other fields in that sector would be lost.
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0].cdb, Cdb({0xF0, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}));
    EXPECT_EQ(trace[0].length, 512u);
    EXPECT_EQ(trace[1].cdb, Cdb({0xF1, 0x03, 0, 0, 0, 0, 0, 0, 0x20, 0, 0, 0x01}));
    EXPECT_EQ(trace[1].length, 512u);

    // The number is checked after a replug and through the function that takes a letter, so
    // neither the open record nor the code that wrote it vouches for itself.
    const sim::BenchDevice plugged = bench().replug(d.id);
    char serial[WQX_SERIAL_BUFFER] = {};
    ASSERT_EQ(GetSerialNumber(serial, letter_of(plugged)), 1);
    EXPECT_STREQ(serial, "NEWSERIAL42");
}

TEST_F(ControllerCommands, SerialNumberLongerThanItsFieldIsRefused) {
    const sim::BenchDevice d = add(sim::Model::Older);
    const Bytes before = StoredCid(bench(), d.id);
    LockedRecord record(letter_of(d));
    const std::string longer(WQX_SERIAL_TEXT_MAX + 1, '7');
    // The length argument decides, so it is tried above the limit and below zero; the null text
    // comes with a valid length, so that only the pointer is wrong.
    EXPECT_EQ(WriteSerialNumber(record.get(), longer.c_str(), static_cast<int>(longer.size())), 0);
    EXPECT_EQ(WriteSerialNumber(record.get(), "abc", -1), 0);
    EXPECT_EQ(WriteSerialNumber(record.get(), nullptr, 3), 0);
    // Reads would be allowed here; what must not happen is a CID write, and the stored block is
    // compared as well.
    EXPECT_TRUE(commands(d, 0xF1).empty());
    EXPECT_EQ(StoredCid(bench(), d.id), before);
    // The longest text that is accepted, the other side of the limit tried above.
    const std::string longest(WQX_SERIAL_TEXT_MAX, '7');
    EXPECT_EQ(WriteSerialNumber(record.get(), longest.c_str(), WQX_SERIAL_TEXT_MAX), 1);
    // The configuration fields behind the descriptors stay as they were.
    const Bytes after = StoredCid(bench(), d.id);
    // The serial number's descriptor starts at 146 and has 62 bytes, so everything from byte 208
    // on must be unchanged even when the field is full. No shift is needed on the older model.
    EXPECT_TRUE(std::equal(after.begin() + 146 + 62, after.end(), before.begin() + 146 + 62));
}

// The serial number's own commands are those of the older controllers: a newer one
// refuses the write and keeps its block.
TEST_F(ControllerCommands, SerialNumberWriteFailsOnANewerController) {
    const sim::BenchDevice d = add(sim::Model::M4190);
    const Bytes before = StoredCid(bench(), d.id);
    LockedRecord record(letter_of(d));
    EXPECT_EQ(WriteSerialNumber(record.get(), "NEW", 3), 0);
    // The result alone would not show a write that went through before the failure, so the block
    // itself is compared.
    EXPECT_EQ(StoredCid(bench(), d.id), before);
}

// ---------------------------------------------------------------------------
// Reserved size.

struct ReservedCase {
    const char* name;
    sim::Model model;
    std::uint64_t reserved;  // sectors
    // The return value expected from the call; with 0, `bytes` must be 0 too.
    int result;
    std::uint32_t bytes;
};

void PrintTo(const ReservedCase& c, std::ostream* os) { *os << c.name; }

const ReservedCase kReserved[] = {
    {"VariantCountsUnitsOf1024", sim::Model::Variant, 2048, 1, 1048576},
    // Above 16 bits: the CID only has the low half of this count.
    {"NewerCountsSectors", sim::Model::M4190, 70000, 1, 70000u * 512},
    {"Family16to18CountsSectors", sim::Model::M4190QT, 70000, 1, 70000u * 512},
    {"OlderIsNoIdentifiedFamily", sim::Model::Older, 2048, 0, 0},
};

// Checks the same size on controllers that store it in different units and places. A count of
// 70000 needs more than 16 bits: its low half is 4464, so reading the CID field would give 2285568
// bytes instead of 35840000.
class ReservedBytes : public ControllerCommands, public ::testing::WithParamInterface<ReservedCase> {};

TEST_P(ReservedBytes, AreReadWhereTheControllerKeepsThem) {
    const ReservedCase& c = GetParam();
    const sim::BenchDevice d = add_with_layout(c.model, Layout(0, c.reserved), 256 * 2048);
    LockedRecord record(letter_of(d));
    // The start value 7 matters most for the older model, where the call fails and must still set
    // the output to 0.
    std::uint32_t bytes = 7;
    EXPECT_EQ(GetReservedBytes(record.get(), &bytes), c.result);
    EXPECT_EQ(bytes, c.bytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReservedBytes, ::testing::ValuesIn(kReserved),
                         [](const auto& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------------------
// Direct reserved transfers and the 0xDB commands.

TEST_F(ControllerCommands, DirectReservedTransfersMeetTheHiddenArea) {
    const sim::BenchDevice d = add(sim::Model::M4190, Layout(0, 1024));
    const char letter = letter_of(d);
    const Bytes written = RandomBytes(3 * 512, 5);
    {
        LockedRecord record(letter);
        bench().controller(d.id).clear_trace();
        // The length is in bytes and the position in sectors. The call has to become one command,
        // which the size check below relies on.
        ASSERT_EQ(WriteReservedDirect(record.get(), written.data(), 3 * 512, 0x0102), 1);
    }
    const auto writes = commands(d, 0xD4);
    ASSERT_EQ(writes.size(), 1u);
    // The sector number is sent highest byte first in bytes 2 to 5, so 0x0102 appears as 01 02,
    // and the count of 3 sectors ends in byte 8.
    EXPECT_EQ(writes[0].cdb, Cdb({0xD4, 0, 0, 0, 0x01, 0x02, 0, 0, 3}));
    EXPECT_EQ(writes[0].length, 3u * 512);
    Bytes hidden(3 * 512);
    // Reading through the letter shows that both interfaces number the sectors of the reserved
    // area from the same start. The block above has ended, so the record no longer holds the
    // device.
    ASSERT_EQ(ReadHiddenArea(letter, 0x0102, 3, hidden.data()), 1);
    EXPECT_EQ(hidden, written);

    const Bytes other = RandomBytes(128 * 512, 6);
    // The opposite direction: data written through the letter is read through the record, which is
    // opened only after this write.
    ASSERT_EQ(WriteHiddenArea(letter, 200, 128, other.data()), 1);
    LockedRecord record(letter);
    bench().controller(d.id).clear_trace();
    Bytes back(128 * 512);
    ASSERT_EQ(ReadReservedDirect(record.get(), back.data(), 128 * 512, 200), 1);
    EXPECT_EQ(back, other);
    // 128 sectors, 64 KiB, still travel in one command, the largest direct transfer; one sector
    // more is refused in the next test.
    ASSERT_EQ(commands(d, 0xD3).size(), 1u);
    EXPECT_EQ(commands(d, 0xD3)[0].cdb, Cdb({0xD3, 0, 0, 0, 0, 200, 0, 0, 128}));
}

TEST_F(ControllerCommands, DirectTransfersSendExactSectorsOnly) {
    const sim::BenchDevice d = add(sim::Model::M4190, Layout(0, 1024));
    LockedRecord record(letter_of(d));
    bench().controller(d.id).clear_trace();
    // The buffer holds the largest length tried, so a missing check would not write past its end.
    Bytes buffer(129 * 512);
    // 700 bytes are more than one sector and less than two. The call refuses them instead of
    // rounding, and it does so before a command is sent.
    EXPECT_EQ(ReadReservedDirect(record.get(), buffer.data(), 700, 0), 0);
    EXPECT_EQ(WriteReservedDirect(record.get(), buffer.data(), 129 * 512, 0), 0);
    EXPECT_EQ(ReadControllerSectors(record.get(), buffer.data(), 511), 0);
    EXPECT_TRUE(commands(d).empty());
    // Past the reserved area the device refuses.
    EXPECT_EQ(ReadReservedDirect(record.get(), buffer.data(), 512, 1024), 0);
}

TEST_F(ControllerCommands, RegisterSetIsReadBackAndLogged) {
    const sim::BenchDevice d = add(sim::Model::Older);
    LockedRecord record(letter_of(d));
    bench().controller(d.id).clear_trace();
    // Sets register 0x21 to 0x5A. The next two calls look for the same pair, first in the register
    // and then in the log, so the order of the three calls matters.
    ASSERT_EQ(SetControllerPair(record.get(), 0x21, 0x5A), 1);
    std::uint8_t value = 0;
    ASSERT_EQ(ReadControllerByte(record.get(), 0x21, &value), 1);
    EXPECT_EQ(value, 0x5A);
    Bytes log(512);
    ASSERT_EQ(ReadControllerSectors(record.get(), log.data(), 512), 1);

    const auto trace = commands(d, 0xDB);
    ASSERT_EQ(trace.size(), 3u);
    EXPECT_EQ(trace[0].cdb, Cdb({0xDB, 0x02, 0x00, 0x21, 0x5A}));
    // Setting a register moves no data, since register and value both travel in the command block.
    EXPECT_EQ(trace[0].length, 0u);
    EXPECT_EQ(trace[1].cdb, Cdb({0xDB, 0x01, 0x03, 0x21}));
    // The read transfers a whole sector even though the caller gets a single byte of it.
    EXPECT_EQ(trace[1].length, 512u);
    EXPECT_EQ(trace[2].cdb, Cdb({0xDB, 0x03, 0x00, 0x01}));
    // The log's records: 8 bytes each, code 8 = register set with register and value.
    bool found = false;
    // The log is searched because the place of the new entry is not fixed. The bound at + 8 keeps
    // the last record inside the buffer.
    for (std::size_t at = 0; at + 8 <= log.size(); at += 8)
        found = found || (log[at] == 8 && log[at + 1] == 0x21 && log[at + 2] == 0x5A);
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace wqx::test
