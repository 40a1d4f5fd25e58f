// How every SG_IO outcome is sorted: one table of what the kernel hands back.
#include <gtest/gtest.h>

#include <cerrno>

#include "host/linux/native_volumes.h"
#include "host/linux/sg_transport.h"

namespace wqx::host::linux_host {
namespace {

// Fixed-format sense, response code 0x70: the key is in byte 2, ASC in byte 12 and ASCQ in byte
// 13, here 5, 0x24 and 0. Bytes 14 to 17 are zero-filled.
constexpr std::uint8_t kFixedIllegalRequest[18] = {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24, 0x00};
// Descriptor-format sense, response code 0x72, packs the same values into bytes 1 to 3, so 8 bytes
// are enough for 2, 0x3A and 1.
constexpr std::uint8_t kDescriptorNotReady[8] = {0x72, 0x02, 0x3A, 0x01};

TEST(SgClassify, EveryOutcomeHasOneCategory) {
    const struct {
        const char* what;
        // The rows fill this in order: error number, SCSI status, host status, driver status,
        // sense bytes, sense length. Members left out stay at their defaults.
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
        {"truncated sense is not decoded",
         {0, 0x02, 0, 0, kFixedIllegalRequest, 8, 0},
         SgCategory::CheckCondition,
         0,
         0,
         0},
    };
    for (const auto& c : cases) {
        // Sense length decides the last row: 8 bytes of fixed sense end before ASC at byte 12, so
        // even the key, which did arrive, is reported as 0.
        const SgResult r = classify(c.reply);
        EXPECT_EQ(r.category, c.category) << c.what;
        EXPECT_EQ(r.sense_key, c.key) << c.what;
        EXPECT_EQ(r.asc, c.asc) << c.what;
        EXPECT_EQ(r.ascq, c.ascq) << c.what;
    }
}

TEST(SgClassify, ShortReadsKeepTheirResidue) {
    SgReply reply;
    // A command that ends well but moves 512 bytes too few is still Good, so a caller learns of
    // the short transfer from the residue alone.
    reply.resid = 512;
    EXPECT_EQ(classify(reply).residue, 512u);
    EXPECT_EQ(classify(reply).category, SgCategory::Good);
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

class NullDiagnostics final : public Diagnostics {
public:
    void debug_output(std::string_view) override {}
    void trace_text(std::string_view, std::int64_t) override {}
    void trace_value(std::int64_t, std::string_view, int) override {}
};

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
