// The volume facet on a fake kernel32: the exact pass-through requests, and the ways
// a request fails (a refused open, a check condition, a time-out, a device that went).
#include <gtest/gtest.h>


#include <cstddef>
#include <cstring>

#include "fake_win32.h"
#include "host/windows/scsi_controls.h"
#include "host/windows/windows_diagnostics.h"
#include "host/windows/windows_volumes.h"

namespace wqx::host::windows_host {
namespace {

using testing::fake;
using testing::IoControl;

// Only compared, never used as a real handle; it differs from both null and INVALID_HANDLE_VALUE.
HANDLE const kVolume = reinterpret_cast<HANDLE>(0x4C);

// What the fake unit answers to the next pass-through request.
struct Answer {
    // The defaults describe a request that succeeds with good status and no data. A changed answer
    // holds for every later request until it is changed again or SetUp resets it.
    BOOL result = TRUE;
    DWORD error = 0;
    UCHAR scsi_status = 0;
    std::vector<std::uint8_t> sense;
    std::vector<std::uint8_t> data;  // copied into a data-in request
} answer;

BOOL WINAPI fake_io_control(HANDLE h, DWORD code, LPVOID in, DWORD in_size, LPVOID out, DWORD out_size, LPDWORD,
                            LPOVERLAPPED) {
    auto* bytes = static_cast<std::uint8_t*>(in);
    // Recorded before the answer is looked at, so refused requests are in the list too. The bytes
    // are copied now because the reply below may be written over the same buffer.
    fake().controls.push_back({code, h, std::vector<std::uint8_t>(bytes, bytes + in_size), in_size, out_size});
    if (!answer.result) {
        fake().last_error = answer.error;
        return FALSE;
    }
    if (code == IOCTL_SCSI_PASS_THROUGH || code == IOCTL_SCSI_PASS_THROUGH_DIRECT) {
        // Serves the direct request as well: DataBufferOffset is as wide as the DataBuffer pointer
        // it stands in for, so the status and sense fields lie at the same offsets in both
        // structures.
        auto* spt = static_cast<SCSI_PASS_THROUGH*>(out);
        spt->ScsiStatus = answer.scsi_status;
        // The smaller of what the unit has and what the request has room for. Fourteen sense bytes
        // fit a room of 32 and give 14; a room of 0 gives none.
        const auto sense_length = static_cast<UCHAR>(std::min<std::size_t>(answer.sense.size(), spt->SenseInfoLength));
        std::memcpy(static_cast<std::uint8_t*>(out) + spt->SenseInfoOffset, answer.sense.data(), sense_length);
        // On the way in this field is the room for sense, on the way out the number of bytes
        // written, so it may change only after the minimum is taken.
        spt->SenseInfoLength = sense_length;
        // Only a buffered read gets data, placed inside the request's own buffer. For a direct one
        // the fake does not follow the data pointer.
        if (code == IOCTL_SCSI_PASS_THROUGH && spt->DataIn == SCSI_IOCTL_DATA_IN)
            std::memcpy(static_cast<std::uint8_t*>(out) + spt->DataBufferOffset, answer.data.data(),
                        std::min<std::size_t>(answer.data.size(), spt->DataTransferLength));
    }
    return TRUE;
}

class VolumesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The answer is at file scope and would otherwise carry over from the previous test.
        answer = Answer{};
        api.CreateFileA = [](LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD creation, DWORD,
                             HANDLE) -> HANDLE {
            fake().calls.push_back(std::string("CreateFileA ") + path);
            // Checked inside the entry, so every test that opens through it verifies the access,
            // sharing and creation arguments as well.
            EXPECT_EQ(access, GENERIC_READ | GENERIC_WRITE);
            EXPECT_EQ(share, static_cast<DWORD>(FILE_SHARE_READ | FILE_SHARE_WRITE));
            EXPECT_EQ(creation, static_cast<DWORD>(OPEN_EXISTING));
            return kVolume;
        };
        api.DeviceIoControl = fake_io_control;
        api.FlushFileBuffers = [](HANDLE) -> BOOL {
            fake().calls.push_back("FlushFileBuffers");
            return TRUE;
        };
        api.CloseHandle = [](HANDLE) -> BOOL {
            fake().calls.push_back("CloseHandle");
            return TRUE;
        };
    }

    // A 10-byte READ(10) of one sector, as the command logic builds it.
    static PassThrough read10(std::uint8_t* buffer, bool buffered = false) {
        PassThrough r;
        r.cdb[0] = 0x28;
        // Low byte of the block count: one block, matching the 512 bytes of length below.
        r.cdb[8] = 1;
        r.cdb_length = 10;
        r.direction = DataDirection::In;
        r.buffer = buffer;
        r.length = 512;
        r.timeout_seconds = 7;
        r.buffered = buffered;
        // Neither zero nor the same as the lun, so a lost or swapped address shows in the recorded
        // request.
        r.target_id = 3;
        r.lun = 1;
        return r;
    }

    // The three members are built in this order, and each of the later ones needs those before it.
    Win32Api api = testing::failing_api();
    WindowsDiagnostics diagnostics{api};
    WindowsVolumes volumes{api, diagnostics};
};

TEST_F(VolumesTest, OpensTheVolumeOfTheLetterForSharedReadAndWrite) {
    EXPECT_EQ(volumes.open('D'), reinterpret_cast<Handle>(kVolume));
    // The path is \\.\D: with no backslash at the end; with one it would name the root directory
    // instead of the volume.
    EXPECT_EQ(fake().calls.front(), "CreateFileA \\\\.\\D:");
}

TEST_F(VolumesTest, AnAccessDeniedOpenGivesNoHandle) {
    api.CreateFileA = [](LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
        fake().last_error = ERROR_ACCESS_DENIED;
        return INVALID_HANDLE_VALUE;
    };
    EXPECT_EQ(volumes.open('D'), kInvalidHandle);
}

TEST_F(VolumesTest, TheDirectRequestIsLaidOutForThisBuild) {
    // Checked on 64-bit builds only; elsewhere the first half is true and the assertion passes.
    // The fields end at byte 52 and the 8-byte pointer alignment rounds that up to 56.
    static_assert(sizeof(void*) != 8 || sizeof(SCSI_PASS_THROUGH_DIRECT) == 56, "the x64 layout");
    std::uint8_t data[512];
    PassThrough r = read10(data);
    const Handle h = volumes.open('D');
    ASSERT_TRUE(volumes.send(h, r));
    ASSERT_EQ(fake().controls.size(), 1u);
    const IoControl& io = fake().controls[0];
    EXPECT_EQ(io.code, static_cast<DWORD>(IOCTL_SCSI_PASS_THROUGH_DIRECT));
    EXPECT_EQ(io.in_size, io.out_size);
    SCSI_PASS_THROUGH_DIRECT sptd;
    // Guards the memcpy below: the record must hold the whole header, and 32 bytes of sense
    // besides.
    ASSERT_GE(io.request.size(), sizeof sptd + 32);
    std::memcpy(&sptd, io.request.data(), sizeof sptd);
    EXPECT_EQ(sptd.Length, sizeof(SCSI_PASS_THROUGH_DIRECT));
    EXPECT_EQ(sptd.CdbLength, 10);
    EXPECT_EQ(sptd.TargetId, 3);
    EXPECT_EQ(sptd.Lun, 1);
    EXPECT_EQ(sptd.DataIn, SCSI_IOCTL_DATA_IN);
    EXPECT_EQ(sptd.DataTransferLength, 512u);
    // The direct request carries the caller's address rather than a copy of the data.
    EXPECT_EQ(sptd.DataBuffer, data);
    EXPECT_EQ(sptd.TimeOutValue, 7u);
    EXPECT_EQ(sptd.SenseInfoLength, 32);
    // The sense buffer lies after the header, where the offset says, inside the request.
    EXPECT_GE(sptd.SenseInfoOffset, sizeof sptd);
    EXPECT_LE(sptd.SenseInfoOffset + 32u, io.in_size);
    // Covers all 16 bytes, so the 6 behind the 10-byte command must match as well.
    EXPECT_EQ(0, std::memcmp(sptd.Cdb, r.cdb, 16));
}

TEST_F(VolumesTest, TheBufferedRequestCarriesItsDataBothWays) {
    static_assert(sizeof(void*) != 8 || sizeof(SCSI_PASS_THROUGH) == 56, "the x64 layout");
    answer.data.assign(512, 0xA5);
    std::uint8_t data[512] = {};
    PassThrough r = read10(data, true);
    ASSERT_TRUE(volumes.send(volumes.open('D'), r));
    // Refers into the controls vector, which the second send may reallocate, so it must not be
    // read after that send.
    const IoControl& io = fake().controls.at(0);
    EXPECT_EQ(io.code, static_cast<DWORD>(IOCTL_SCSI_PASS_THROUGH));
    SCSI_PASS_THROUGH spt;
    std::memcpy(&spt, io.request.data(), sizeof spt);
    EXPECT_EQ(spt.Length, sizeof(SCSI_PASS_THROUGH));
    // The data is the last part of the request, with nothing after it.
    EXPECT_EQ(io.in_size, spt.DataBufferOffset + 512);
    // The sense area must end before the data starts, or one would overwrite the other.
    EXPECT_LE(spt.SenseInfoOffset + 32u, spt.DataBufferOffset);
    // First and last byte together show that the whole sector was copied back to the caller.
    EXPECT_EQ(data[0], 0xA5);
    EXPECT_EQ(data[511], 0xA5);

    std::uint8_t out[4] = {1, 2, 3, 4};
    PassThrough w;
    w.cdb[0] = 0x2A;
    w.direction = DataDirection::Out;
    w.buffer = out;
    w.length = sizeof out;
    w.buffered = true;
    ASSERT_TRUE(volumes.send(volumes.open('D'), w));
    const IoControl& sent = fake().controls.at(1);
    std::memcpy(&spt, sent.request.data(), sizeof spt);
    EXPECT_EQ(spt.DataIn, SCSI_IOCTL_DATA_OUT);
    // For a write the data has to be in the request already when the call is made, at the offset
    // the header gives.
    EXPECT_EQ(0, std::memcmp(sent.request.data() + spt.DataBufferOffset, out, sizeof out));
}

TEST_F(VolumesTest, ACheckConditionIsAFailureWithItsSense) {
    // The DeviceIoControl call still returns TRUE; only this status makes the command a failure.
    answer.scsi_status = 2;
    // Fixed-format sense: the key is in byte 2 (5), the additional code in byte 12 (0x20) and its
    // qualifier in byte 13 (0x00), which the message prints as 5/20/00.
    answer.sense = {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x20, 0x00};
    std::uint8_t data[512];
    PassThrough r = read10(data);
    EXPECT_FALSE(volumes.send(volumes.open('D'), r));
    EXPECT_EQ(r.scsi_status, 2);
    EXPECT_EQ(r.sense_key, 5);
    EXPECT_EQ(r.asc, 0x20);
    ASSERT_EQ(fake().debug_output.size(), 1u);
    EXPECT_NE(fake().debug_output[0].find("command 28: check condition (status 02, sense 5/20/00)"),
              std::string::npos);
}

TEST_F(VolumesTest, AFailedCallIsReportedByItsCause) {
    const struct {
        DWORD error;
        const char* text;
    } cases[] = {
        {ERROR_SEM_TIMEOUT, "time-out"},
        {ERROR_DEVICE_NOT_CONNECTED, "no such device"},
        {ERROR_INVALID_PARAMETER, "request refused"},
        {1234, "error 1234"},
    };
    const Handle h = volumes.open('D');
    for (const auto& c : cases) {
        answer.result = FALSE;
        answer.error = c.error;
        // Emptied for each case so that the count of one below belongs to this request alone.
        fake().debug_output.clear();
        std::uint8_t data[512];
        PassThrough r = read10(data);
        EXPECT_FALSE(volumes.send(h, r)) << c.text;
        ASSERT_EQ(fake().debug_output.size(), 1u);
        // The command is printed in hexadecimal, while an error without a text of its own, such as
        // 1234, is printed in decimal.
        EXPECT_EQ(fake().debug_output[0], std::string("command 28: ") + c.text + "\r\n");
    }
}

TEST_F(VolumesTest, TheDirectSectorRequestAsksForNoSenseAndFlushesWhateverTheOutcome) {
    const Handle h = volumes.open('D');
    for (const UCHAR status : {UCHAR{0}, UCHAR{2}}) {
        answer.scsi_status = status;
        // Drops the CreateFileA entry, and on the second round the first flush, so the list
        // compared below holds this request's calls only.
        fake().calls.clear();
        std::uint8_t data[512];
        PassThrough r = read10(data);
        EXPECT_EQ(volumes.send_direct(h, r), status == 0);
        EXPECT_EQ(r.scsi_status, status);
        // Stays 0 even with status 2, because the request left no room for sense.
        EXPECT_EQ(r.sense_key, 0);
        SCSI_PASS_THROUGH_DIRECT sptd;
        // The newest record, as controls keeps growing over the two rounds.
        std::memcpy(&sptd, fake().controls.back().request.data(), sizeof sptd);
        EXPECT_EQ(sptd.SenseInfoLength, 0);
        EXPECT_EQ(sptd.PathId, 0);
        // Not the 3 that read10 sets: this path sends its own target number.
        EXPECT_EQ(sptd.TargetId, 1);
        EXPECT_EQ(sptd.Lun, 1);
        EXPECT_EQ(fake().calls, std::vector<std::string>{"FlushFileBuffers"});
    }
}

TEST_F(VolumesTest, NothingIsSentOnAClosedHandleOrAsABufferedDirectRequest) {
    const Handle h = volumes.open('D');
    std::uint8_t data[512];
    PassThrough buffered = read10(data, true);
    // Refused although the handle is still open, so the buffered flag alone is the cause.
    EXPECT_FALSE(volumes.send_direct(h, buffered));
    volumes.close(h);
    PassThrough r = read10(data);
    // The number in h is unchanged and the fake system would still accept it; the refusal comes
    // from the volumes object, which no longer treats it as open.
    EXPECT_FALSE(volumes.send(h, r));
    EXPECT_FALSE(volumes.lock(h));
    // Covers all three refusals above: none of them reached DeviceIoControl.
    EXPECT_TRUE(fake().controls.empty());
}

TEST_F(VolumesTest, TheVolumeLockIsTheSystemsAndCanBeRefused) {
    const Handle h = volumes.open('D');
    EXPECT_TRUE(volumes.lock(h));
    EXPECT_TRUE(volumes.unlock(h));
    // Set after the first lock and unlock, so only the next request is refused.
    answer.result = FALSE;
    answer.error = ERROR_ACCESS_DENIED;  // files are open on the volume
    EXPECT_FALSE(volumes.lock(h));
    // The refused lock counts too, which shows that it was asked of the system and made once, with
    // no retry.
    ASSERT_EQ(fake().controls.size(), 3u);
    EXPECT_EQ(fake().controls[0].code, static_cast<DWORD>(FSCTL_LOCK_VOLUME));
    EXPECT_EQ(fake().controls[1].code, static_cast<DWORD>(FSCTL_UNLOCK_VOLUME));
    EXPECT_EQ(fake().controls[2].code, static_cast<DWORD>(FSCTL_LOCK_VOLUME));
}

}  // namespace
}  // namespace wqx::host::windows_host
