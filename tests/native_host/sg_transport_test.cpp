// How every SG_IO outcome is sorted: one table of what the kernel hands back.
#include <gtest/gtest.h>

#include <cerrno>

#include "host/linux/native_volumes.h"
#include "native_host/null_diagnostics.h"
#include "host/linux/sg_transport.h"

namespace wqx::host::linux_host {
namespace {

constexpr std::uint8_t kFixedIllegalRequest[18] = {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24, 0x00};
constexpr std::uint8_t kDescriptorNotReady[8] = {0x72, 0x02, 0x3A, 0x01};
constexpr std::uint8_t kFixedRecovered[18] = {0x70, 0, 0x01, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x17, 0x01};
constexpr std::uint8_t kFixedNoSense[18] = {0x70, 0, 0x00, 0, 0, 0, 0, 10};
// Additional length 4: ASC and ASCQ lie beyond what the unit says it filled.
constexpr std::uint8_t kFixedShortAdditional[18] = {0x70, 0, 0x05, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0x24, 0x01};

TEST(SgClassify, EveryOutcomeHasOneCategory) {
    const struct {
        const char* what;
        SgReply reply;
        SgCategory category;
        std::uint8_t key, asc, ascq;
    } cases[] = {
        {"good", {}, SgCategory::Good, 0, 0, 0},
        {"check condition, fixed sense",
         {0, 0x02, 0, 0x08, kFixedIllegalRequest, 18, 0},
         SgCategory::CheckCondition,
         5,
         0x24,
         0},
        {"check condition, descriptor sense",
         {0, 0x02, 0, 0, kDescriptorNotReady, 8, 0},
         SgCategory::CheckCondition,
         2,
         0x3A,
         1},
        {"sense without a status (driver says so)",
         {0, 0, 0, 0x08, kFixedIllegalRequest, 18, 0},
         SgCategory::CheckCondition,
         5,
         0x24,
         0},
        {"busy", {0, 0x08, 0, 0, nullptr, 0, 0}, SgCategory::UnitStatus, 0, 0, 0},
        {"host time-out", {0, 0, 0x03, 0, nullptr, 0, 0}, SgCategory::Timeout, 0, 0, 0},
        {"driver time-out", {0, 0, 0, 0x06, nullptr, 0, 0}, SgCategory::Timeout, 0, 0, 0},
        {"device gone from the bus", {0, 0, 0x01, 0, nullptr, 0, 0}, SgCategory::NoDevice, 0, 0, 0},
        {"host adapter error", {0, 0, 0x07, 0, nullptr, 0, 0}, SgCategory::Transport, 0, 0, 0},
        {"node of a removed device", {ENODEV}, SgCategory::NoDevice, 0, 0, 0},
        {"no permission for the command", {EPERM}, SgCategory::Refused, 0, 0, 0},
        {"fixed sense cut before its ASC keeps its key",
         {0, 0x02, 0, 0, kFixedIllegalRequest, 8, 0},
         SgCategory::CheckCondition,
         5,
         0,
         0},
        {"fixed sense cut before its ASCQ keeps its ASC",
         {0, 0x02, 0, 0, kFixedIllegalRequest, 13, 0},
         SgCategory::CheckCondition,
         5,
         0x24,
         0},
        {"fixed sense read no further than its additional length",
         {0, 0x02, 0, 0, kFixedShortAdditional, 18, 0},
         SgCategory::CheckCondition,
         5,
         0,
         0},
        {"condition met is a completion", {0, 0x04, 0, 0, nullptr, 0, 0}, SgCategory::Good, 0, 0, 0},
        {"command terminated carries sense",
         {0, 0x22, 0, 0, kFixedIllegalRequest, 18, 0},
         SgCategory::CheckCondition,
         5,
         0x24,
         0},
        {"recovered error: the command completed",
         {0, 0x02, 0, 0x08, kFixedRecovered, 18, 0},
         SgCategory::Good,
         1,
         0x17,
         1},
        {"good with no-sense sense", {0, 0, 0, 0x08, kFixedNoSense, 18, 0}, SgCategory::Good, 0, 0, 0},
        {"check condition without sense bytes", {0, 0x02, 0, 0, nullptr, 0, 0}, SgCategory::CheckCondition, 0, 0, 0},
        {"a signal ended the wait after the command was issued", {EINTR}, SgCategory::Interrupted, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const SgResult r = classify(c.reply);
        EXPECT_EQ(r.category, c.category) << c.what;
        EXPECT_EQ(r.sense_key, c.key) << c.what;
        EXPECT_EQ(r.asc, c.asc) << c.what;
        EXPECT_EQ(r.ascq, c.ascq) << c.what;
    }
}

// The residue is held against what the command needs, not against what it asked for.
TEST(SgClassify, AShortDataInIsGoodOnlyWhenItCoversWhatTheCommandNeeds) {
    constexpr std::uint8_t kRead10[10] = {0x28};
    constexpr std::uint8_t kInquiry[6] = {0x12, 0, 0, 0, 96, 0};
    constexpr std::uint8_t kModeSense6[6] = {0x1A, 0, 0x3F, 0, 192, 0};
    const struct {
        const char* what;
        const std::uint8_t* cdb;
        std::uint32_t length;
        std::int32_t resid;
        SgCategory category;
        std::uint32_t residue;
    } cases[] = {
        {"a whole read", kRead10, 4096, 0, SgCategory::Good, 0},
        {"a read one sector short", kRead10, 4096, 512, SgCategory::Short, 512},
        {"a residue beyond the phase counts as the whole phase", kRead10, 512, 4096, SgCategory::Short, 512},
        {"an INQUIRY shorter than its allocation", kInquiry, 96, 60, SgCategory::Good, 60},
        {"an INQUIRY without its header", kInquiry, 96, 92, SgCategory::Short, 92},
        {"a MODE SENSE with its header", kModeSense6, 192, 188, SgCategory::Good, 188},
    };
    for (const auto& c : cases) {
        SgReply reply;
        reply.resid = c.resid;
        reply.data_in = c.length;
        reply.needed = bytes_needed(c.cdb, c.length);
        const SgResult r = classify(reply);
        EXPECT_EQ(r.category, c.category) << c.what;
        EXPECT_EQ(r.residue, c.residue) << c.what;
    }
}

TEST(SgClassify, AFailureIsNotHiddenByAShortPhase) {
    SgReply reply;
    reply.status = 0x02;
    reply.sense = kFixedIllegalRequest;
    reply.sense_length = 18;
    reply.data_in = 512;
    reply.needed = 512;
    reply.resid = 512;
    EXPECT_EQ(classify(reply).category, SgCategory::CheckCondition);
}

TEST(SgSend, ARequestThatCannotBeSentFailsWithoutTheKernel) {
    PassThrough r;
    r.cdb_length = 4;  // no SCSI command is that short
    const SgResult result = sg_send(-1, r);
    EXPECT_EQ(result.category, SgCategory::Refused);
    // Ten bytes is a valid command length, so this time the request gets as far as descriptor -1
    // and its error number comes back in the result.
    r.cdb_length = 10;
    EXPECT_EQ(sg_send(-1, r).error, EBADF);
}

TEST(NativeVolumes, RequestsOnAHandleThatNamesNoVolumeOrInTheBufferedFormSendNothing) {
    // The directory is left empty, so no handle can resolve to a volume, 0x1234 included.
    UnitDirectory units;
    NullDiagnostics diagnostics;
    NativeVolumes volumes(units, diagnostics);
    PassThrough plain;
    PassThrough buffered;
    buffered.buffered = true;
    EXPECT_FALSE(volumes.send(0x1234, plain));
    EXPECT_FALSE(volumes.send_direct(0x1234, plain));
    EXPECT_FALSE(volumes.send_direct(0x1234, buffered));
    EXPECT_FALSE(volumes.lock(0x1234));
    EXPECT_FALSE(volumes.unlock(0x1234));
    // The status in the request is still 0 after the failed calls: no reply was copied into it.
    EXPECT_EQ(plain.scsi_status, 0);
}

}  // namespace
}  // namespace wqx::host::linux_host
