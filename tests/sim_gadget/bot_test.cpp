// The gadget's Bulk-Only Transport: which wrappers count, and the status and residue
// each controller outcome gives the host.
#include <gtest/gtest.h>

#include <vector>

#include "sim/gadget/bot.h"

namespace wqx::sim::gadget {
namespace {

// Wrappers are built by hand, as raw bytes for the parser and as Cbw values for BotTarget, and the
// replies are compared with exact numbers. The target tests put a scripted controller behind
// BotTarget, so the outcome is known beforehand and the recorded commands show what got through.
// Sense data is checked over several calls on one target, since it is kept per LUN between
// commands.
std::vector<std::uint8_t> cbw_bytes(std::uint32_t length, std::uint8_t flags, std::uint8_t lun, std::uint8_t cb_length,
                                    std::uint8_t op) {
    std::vector<std::uint8_t> b(kCbwSize, 0);
    b[0] = 'U', b[1] = 'S', b[2] = 'B', b[3] = 'C';
    b[4] = 0x78, b[5] = 0x56, b[6] = 0x34, b[7] = 0x12;
    for (int i = 0; i < 4; ++i) b[8 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    b[12] = flags, b[13] = lun, b[14] = cb_length, b[15] = op;
    return b;
}

TEST(BotWrappers, OnlyValidAndMeaningfulCommandWrappersAreAccepted) {
    auto bad_signature = cbw_bytes(0, 0, 0, 6, 0);
    // Turns the signature into USBS, the one a status wrapper carries, so the check has to cover
    // the fourth byte.
    bad_signature[3] = 'S';
    auto short_wrapper = cbw_bytes(0, 0, 0, 6, 0);
    short_wrapper.pop_back();
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool valid;
    } cases[] = {
        {"READ(10) data-in on LUN 1", cbw_bytes(4096, 0x80, 1, 10, 0x28), true},
        {"a 16-byte vendor block", cbw_bytes(512, 0x80, 0, 16, 0xF0), true},
        {"wrong signature", bad_signature, false},
        {"30 bytes", short_wrapper, false},
        {"empty command block", cbw_bytes(0, 0, 0, 0, 0), false},
        {"command block of 17 bytes", cbw_bytes(0, 0, 0, 17, 0), false},
        {"reserved flag bits", cbw_bytes(0, 0x81, 0, 6, 0), false},
        {"LUN above 15", cbw_bytes(0, 0, 0x10, 6, 0), false},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_cbw(c.bytes).has_value(), c.valid) << c.what;
    const auto read = parse_cbw(cases[0].bytes);
    EXPECT_EQ(read->tag, 0x12345678u);
    EXPECT_EQ(read->length, 4096u);
    EXPECT_TRUE(read->data_in);
    EXPECT_EQ(read->lun, 1);
}

TEST(BotWrappers, StatusWrapperCarriesTagResidueAndStatus) {
    // 513 is 0x0201, so the residue bytes come out as 01 02 00 00; two different non-zero bytes
    // make a swapped order visible.
    const auto w = make_csw(0xA1B2C3D4, 513, kPhaseError);
    const std::vector<std::uint8_t> expected = {'U', 'S', 'B', 'S', 0xD4, 0xC3, 0xB2, 0xA1, 0x01, 0x02, 0, 0, 2};
    EXPECT_EQ(std::vector<std::uint8_t>(w.begin(), w.end()), expected);
}

// A controller that answers with a fixed outcome and writes a marker into data-in.
struct FixedController {
    Outcome outcome;
    std::vector<Command> seen;
    Outcome operator()(const Command& c) {
        seen.push_back(c);
        // The marker needs a good outcome, a data-in command and room for a byte; without the last
        // test a command with no data would write past an empty buffer.
        if (outcome.good && c.direction == Direction::In && !c.data.empty()) c.data[0] = 0xAB;
        return outcome;
    }
};

Cbw command(std::uint8_t op, std::uint32_t length, bool in, std::uint8_t lun = 0) {
    Cbw c;
    c.cb[0] = op;
    c.cb_length = 12;
    c.length = length;
    c.data_in = in;
    c.lun = lun;
    return c;
}

// Residue is the host's length minus what was transferred: 512 - 36 = 476. Both failures move
// nothing, so the whole length remains, but a length disagreement must become a phase error while
// the other refusal is a plain failed status.
TEST(BotTarget, OutcomesBecomeStatusAndResidue) {
    const struct {
        const char* what;
        Outcome outcome;
        std::uint32_t host_length;
        std::uint8_t status;
        std::uint32_t residue;
    } cases[] = {
        {"answer as long as the phase", {true, {}, 512}, 512, kPassed, 0},
        {"shorter answer is padded, residue says how much", {true, {}, 36}, 512, kPassed, 476},
        {"refused command", {false, sense::kInvalidOpcode, 0}, 512, kFailed, 512},
        {"phase length the command disagrees with", {false, sense::kParameterListLength, 0}, 100, kPhaseError, 100},
    };
    for (const auto& c : cases) {
        FixedController controller{c.outcome, {}};
        BotTarget target([&](const Command& cmd) { return controller(cmd); });
        // Filled with 0xEE so that an untouched byte shows: even where the outcome claims all 512
        // bytes, the controller wrote just the first.
        std::vector<std::uint8_t> data(c.host_length, 0xEE);
        const Reply r = target.run(command(0xF0, c.host_length, true), data);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.residue, c.residue) << c.what;
        // Whatever the controller did not fill goes to the host as zeros, never stale bytes.
        EXPECT_EQ(data.back(), 0) << c.what;
    }
}

TEST(BotTarget, RequestSenseReportsTheLastFailureOfThatLunOnce) {
    FixedController controller{{false, sense::kLbaOutOfRange, 0}, {}};
    BotTarget target([&](const Command& cmd) { return controller(cmd); });
    std::vector<std::uint8_t> none;
    target.run(command(0x28, 0, false, 1), none);

    auto sense_of = [&](std::uint8_t lun) {
        Cbw rs = command(0x03, 18, true, lun);
        // Byte 4 of REQUEST SENSE is the allocation length; 18 bytes of fixed-format data include
        // the sense key at 2 and the additional code and qualifier at 12 and 13.
        rs.cb[4] = 18;
        std::vector<std::uint8_t> data(18);
        EXPECT_EQ(target.run(rs, data).status, kPassed);
        return std::vector<std::uint8_t>{data[2], data[12], data[13]};
    };
    // LUN 0 is asked first: it must have nothing to report, and asking it must not use up the
    // failure held for LUN 1.
    EXPECT_EQ(sense_of(0), (std::vector<std::uint8_t>{0, 0, 0}));
    EXPECT_EQ(sense_of(1), (std::vector<std::uint8_t>{0x05, 0x21, 0x00}));
    EXPECT_EQ(sense_of(1), (std::vector<std::uint8_t>{0, 0, 0}));
    // REQUEST SENSE never reaches the controller.
    EXPECT_EQ(controller.seen.size(), 1u);
}

TEST(BotTarget, ACommandWithoutDataPhaseReachesTheControllerWithoutData) {
    FixedController controller{{true, {}, 0}, {}};
    BotTarget target([&](const Command& cmd) { return controller(cmd); });
    std::vector<std::uint8_t> none;
    EXPECT_EQ(target.run(command(0x00, 0, false, 1), none).status, kPassed);
    ASSERT_EQ(controller.seen.size(), 1u);
    EXPECT_EQ(controller.seen[0].direction, Direction::None);
    EXPECT_EQ(controller.seen[0].lun, 1);
    // The length comes from cb_length, not from the size of the array that holds the block.
    EXPECT_EQ(controller.seen[0].cdb.size(), 12u);
}

}  // namespace
}  // namespace wqx::sim::gadget
