// The configuration-block commands of every controller family, as the devices receive
// them, and what a failed read leaves in the caller's buffer.
#include <cstring>
#include <functional>

#include "access/access_fixture.h"
#include "access/config_blocks.h"
#include "access/discovery.h"
#include "access/volume_lock.h"

namespace wqx::test {
namespace {

// One command the device should have received. In each row the length is 512 times the twelfth
// byte of the pattern, so 04 there goes with 2048. Bytes the pattern leaves out must be 0, which
// is why the 07 in the newer flash read has to be spelled out.
struct Sent {
    const char* cdb;  // CdbMatches pattern
    std::uint32_t length;
    std::uint32_t timeout = 300;  // the query transport's; 5 through the command dispatcher
};

using Operation = std::function<int(DiskInfo&, std::vector<std::uint8_t>&)>;

int ReadWpro(DiskInfo& d, std::vector<std::uint8_t>& b) { return access::ReadWproImage(access::PortOf(d), b); }

const Operation kReadCid = [](DiskInfo& d, std::vector<std::uint8_t>& b) { return access::DoReadCID(d, b); };
// The read fills the buffer with the device's own image, so the write sends back what was already
// stored. Its result is dropped here, but a refused read would still show in the trace, where the
// table test expects every command to be good.
const Operation kWriteCid = [](DiskInfo& d, std::vector<std::uint8_t>& b) {
    access::DoReadCID(d, b);
    return access::DoWriteCID(d, b);
};
const Operation kReadWpro = ReadWpro;
// The buffer holds 2048 bytes, more than the write rows expect, so the image is cut to 512 bytes
// when IsNewController is 0 and to 1024 otherwise.
const Operation kWriteWpro = [](DiskInfo& d, std::vector<std::uint8_t>& b) {
    const std::size_t length = d.IsNewController != 0 ? 1024 : 512;
    ReadWpro(d, b);
    return access::WriteWproImage(access::PortOf(d), std::span(b).first(length));
};
const Operation kReadPar = [](DiskInfo& d, std::vector<std::uint8_t>& b) { return access::DoReadPAR(d, b); };
const Operation kReadSfr = [](DiskInfo& d, std::vector<std::uint8_t>& b) {
    return access::ReadSfrSector(access::PortOf(d), std::span(b).first(512));
};
const Operation kReadFlash = [](DiskInfo& d, std::vector<std::uint8_t>& b) { return access::DoReadFlashInfo(d, b); };
// The request is for 512 bytes at 0x10, yet the rows expect a transfer of 1536 or 1024 bytes,
// depending on the family. The 0x10 lands in byte 7 of the older command and in byte 2 of the
// newer and QT ones.
const Operation kReadRam = [](DiskInfo& d, std::vector<std::uint8_t>& b) {
    return access::ReadRamSectors(access::PortOf(d), 0x10, 0, std::span(b).first(512));
};
// Takes the record instead of its port. On the older models the command bytes equal those of
// kReadRam, so the 5 second timeout in its row is what tells the two paths apart.
const Operation kReadRamDirect = [](DiskInfo& d, std::vector<std::uint8_t>& b) {
    return access::ReadRamDirect(d, 0x10, 0, std::span(b).first(512));
};

// One operation with the models that share its exact command sequence; a model whose sequence
// differs needs a row of its own. `run` points at one of the operations above, which live as long
// as the table.
struct Row {
    const char* operation;
    const Operation* run;
    std::vector<Model> models;
    std::vector<Sent> sent;  // the reads an operation makes first are listed too
};

const std::vector<Model> kOlder = {Model::Older, Model::Variant};
const std::vector<Model> kNewer = {Model::M4187, Model::M4190};
const std::vector<Model> kQt = {Model::M4190QT};
const std::vector<Model> kAllButQt = {Model::Older, Model::Variant, Model::M4187, Model::M4190};

// A QT flash read is four commands: the flash sector, then the same SFR read and RAM reads (F8,
// then F4) that the SFR and RAM operations send. The order counts, because the trace is compared
// position by position.
const Sent kQtFlash[] = {{"F0 06 00 00 00 00 00 00 00 00 00 01", 512},
                         {"F0 03 00 00 00 00 00 00 00 00 00 01", 512},
                         {"F0 04 F8 00 00 00 00 00 00 00 00 03", 1536},
                         {"F0 04 F4 00 00 00 00 00 00 00 00 03", 1536}};

// Joins command lists in the order given and keeps repeats. The QT CID write, for example, becomes
// the 6 commands of kQtCidRead followed by 1 write, 7 in total.
std::vector<Sent> Concat(std::initializer_list<std::vector<Sent>> parts) {
    std::vector<Sent> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

const std::vector<Sent> kQtCidRead =
    Concat({{std::begin(kQtFlash), std::end(kQtFlash)},
            {{"F0 10 00 00 00 00 00 00 00 00 00 02", 1024}, {"F0 01 ?? ?? 00 00 00 ?? 00 32 00 03", 1536}}});

// The expected traffic for each operation and family. Rows are run one by one with the trace
// cleared in between, so no row depends on the one above it. A new model has to be added both to
// the lists used here and to the loop in the test that walks them.
const std::vector<Row> kRows = {
    {"CID read", &kReadCid, {Model::Older}, {{"F0 02 00 00 00 00 00 00 00 00 00 01", 512}}},
    {"CID read",
     &kReadCid,
     {Model::Variant},
     {{"F0 2A 00 00 00 00 00 10 00 00 00 03", 1536, 5}, {"F0 02 00 00 00 00 00 00 00 00 00 01", 512, 5}}},
    {"CID read", &kReadCid, kNewer, {{"F0 02 00 00 00 00 00 00 00 00 00 04", 2048}}},
    {"CID read", &kReadCid, kQt, kQtCidRead},
    {"CID write",
     &kWriteCid,
     {Model::Older},
     {{"F0 02 00 00 00 00 00 00 00 00 00 01", 512}, {"F1 03 00 00 00 00 00 00 20 00 00 01", 512}}},
    {"CID write",
     &kWriteCid,
     kNewer,
     {{"F0 02 00 00 00 00 00 00 00 00 00 04", 2048}, {"F1 03 00 00 00 00 00 00 00 00 00 04", 2048}}},
    {"CID write", &kWriteCid, kQt, Concat({kQtCidRead, {{"F1 41 40 00 00 00 00 55 20 00 00 02", 1024}}})},
    {"WPRO read", &kReadWpro, kOlder, {{"F0 05 00 00 00 00 00 00 00 00 00 01", 512}}},
    {"WPRO read", &kReadWpro, kNewer, {{"F0 02 00 00 00 00 00 00 00 00 00 04", 2048}}},
    {"WPRO read", &kReadWpro, kQt, {{"F0 10 00 00 00 00 00 00 00 00 00 02", 1024}}},
    {"WPRO write",
     &kWriteWpro,
     kOlder,
     {{"F0 05 00 00 00 00 00 00 00 00 00 01", 512}, {"F1 10 00 00 00 00 00 00 00 00 00 01", 512}}},
    {"WPRO write",
     &kWriteWpro,
     kQt,
     {{"F0 10 00 00 00 00 00 00 00 00 00 02", 1024}, {"F1 10 00 00 00 00 00 00 00 00 00 02", 1024}}},
    {"PAR read", &kReadPar, kAllButQt, {{"F0 04 00 00 00 00 00 00 00 00 00 01", 512}}},
    {"PAR read", &kReadPar, kQt, {{"F0 2A 00 00 00 00 00 00 00 00 00 01", 512}}},
    {"SFR read", &kReadSfr, kAllButQt, {{"F0 26 00 00 00 00 00 00 00 00 00 01", 512}}},
    {"SFR read", &kReadSfr, kQt, {{"F0 03 00 00 00 00 00 00 00 00 00 01", 512}}},
    {"flash read", &kReadFlash, kOlder, {{"F0 20 00 00 00 00 00 00 00 00 00 01", 512}}},
    {"flash read", &kReadFlash, kNewer, {{"F0 20 00 00 00 00 00 00 00 00 00 01 07", 512}}},
    {"flash read", &kReadFlash, kQt, {std::begin(kQtFlash), std::end(kQtFlash)}},
    {"RAM read", &kReadRam, kOlder, {{"F0 2A 00 00 00 00 00 10 00 00 00 03", 1536}}},
    {"RAM read", &kReadRam, kNewer, {{"F0 30 10 00 04 00 00 00 00 00 00 02", 1024}}},
    {"RAM read", &kReadRam, kQt, {{"F0 04 10 00 00 00 00 00 00 00 00 03", 1536}}},
    {"RAM direct", &kReadRamDirect, kAllButQt, {{"F0 2A 00 00 00 00 00 10 00 00 00 03", 1536, 5}}},
};

class ConfigBlocksTest : public AccessTest {
protected:
    // Opens and locks the device's unit on D:.
    DiskInfo Lock() {
        DiskInfo record{};
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value; the test goes on with the record even if the open failed.
        EXPECT_EQ(access::OpenSpecificWQXDisk(record, 'D'), 1);
        access::LockWQXDisk(record, 0);
        return record;
    }
    // Undoes Lock in reverse, giving up the lock while the record is still open. Nothing calls
    // this automatically, so a test that uses Lock has to end with it.
    void Unlock(DiskInfo& record) {
        access::UnLockWQXDisk(record, 0);
        access::CloseWQXDisk(record);
    }
};

TEST_F(ConfigBlocksTest, EveryFamilysVariantOfEveryCommand) {
    for (const Model model : {Model::Older, Model::Variant, Model::M4187, Model::M4190, Model::M4190QT}) {
        // Lock opens a fixed letter, so each round relies on the restart to leave D: to the device
        // added next. The fixture's restart also resets the library's access state, so nothing
        // learnt about the previous model carries over.
        restart(OsFamily::Nt);
        const BenchDevice d = add(model);
        DiskInfo record = Lock();
        for (const Row& row : kRows) {
            if (std::find(row.models.begin(), row.models.end(), model) == row.models.end()) continue;
            SCOPED_TRACE(std::string(sim::model_name(model)) + ": " + row.operation);
            // Drops what opening, locking and the previous row sent, so that the trace holds this
            // operation alone.
            clear_trace(d);
            std::vector<std::uint8_t> buffer(2048);
            EXPECT_EQ((*row.run)(record, buffer), 1);
            const auto sent = commands(d);
            // Must be fatal: the loop below indexes row.sent by the position in the trace and
            // would run past its end if the device got more commands than expected.
            ASSERT_EQ(sent.size(), row.sent.size());
            for (std::size_t i = 0; i < sent.size(); ++i) {
                EXPECT_TRUE(CdbMatches(sent[i].cdb, row.sent[i].cdb)) << i << ": " << CdbText(sent[i].cdb);
                EXPECT_EQ(sent[i].length, row.sent[i].length) << i;
                EXPECT_TRUE(sent[i].good) << i;
                EXPECT_EQ(sent[i].timeout_seconds, row.sent[i].timeout) << i;
            }
        }
        Unlock(record);
    }
}

// Prefilling with 0xAA separates three outcomes: bytes copied from the device, bytes cleared to 0
// and bytes never touched. QT, for example, should give 1024 stored bytes followed by 1024 zeros.
TEST_F(ConfigBlocksTest, CidReadFillsWhatTheFamilyKeeps) {
    const struct {
        Model model;
        std::size_t filled;
    } cases[] = {{Model::Older, 512}, {Model::M4190, 2048}, {Model::M4190QT, 1024}};
    for (const auto& c : cases) {
        restart(OsFamily::Nt);
        const BenchDevice d = add(c.model);
        const std::vector<std::uint8_t> stored = stored_cid(d);
        DiskInfo record = Lock();
        std::vector<std::uint8_t> buffer(2048, 0xAA);
        ASSERT_EQ(access::DoReadCID(record, buffer), 1) << sim::model_name(c.model);
        EXPECT_TRUE(std::equal(stored.begin(), stored.begin() + static_cast<long>(c.filled), buffer.begin()))
            << sim::model_name(c.model);
        // Older controllers: exactly 512 bytes cleared and filled; the rest of the buffer untouched.
        const std::uint8_t beyond = c.model == Model::Older ? 0xAA : 0x00;
        // For M4190 the image fills all 2048 bytes, so this range is empty and the check holds
        // trivially.
        EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<long>(c.filled), buffer.end(), [&](std::uint8_t b) {
            return b == beyond;
        })) << sim::model_name(c.model);
        Unlock(record);
    }
}

TEST_F(ConfigBlocksTest, WproOfFamily9IsTheCidFromSectorOne) {
    const BenchDevice d = add(Model::M4190);
    const std::vector<std::uint8_t> stored = stored_cid(d);
    DiskInfo record = Lock();
    std::vector<std::uint8_t> buffer(2048, 0xAA);
    ASSERT_EQ(access::ReadWproImage(access::PortOf(record), buffer), 1);
    // The CID is 2048 bytes here. Skipping its first 512 leaves 1536 to land at the start of the
    // buffer, and the last 512 bytes must come back as 0 rather than the 0xAA they held.
    EXPECT_TRUE(std::equal(stored.begin() + 512, stored.end(), buffer.begin()));
    EXPECT_TRUE(std::all_of(buffer.begin() + 1536, buffer.end(), [](std::uint8_t b) { return b == 0; }));
    Unlock(record);
}

TEST_F(ConfigBlocksTest, QtCidQueryIsRetriedUntilTheDescriptorComes) {
    const BenchDevice d = add(Model::M4190QT);
    DiskInfo record = Lock();
    // Two refusals, so the third attempt gets through. Refused commands are traced as well, and
    // byte 5 counts the attempts from 0, which gives 0, 1, 2 below.
    fail(d, 0xF0, 0x01, 2);
    clear_trace(d);
    std::vector<std::uint8_t> buffer(2048);
    ASSERT_EQ(access::DoReadCID(record, buffer), 1);
    std::vector<std::uint8_t> attempts;
    for (const auto& e : commands(d))
        if (e.cdb[0] == 0xF0 && e.cdb[1] == 0x01) attempts.push_back(e.cdb[5]);
    EXPECT_EQ(attempts, (std::vector<std::uint8_t>{0, 1, 2}));
    EXPECT_EQ(buffer[0], 0x12);
    EXPECT_EQ(buffer[1], 0x01);
    const std::vector<std::uint8_t> stored = stored_cid(d);
    EXPECT_TRUE(std::equal(stored.begin(), stored.begin() + 1024, buffer.begin()));

    // Five refusals: nothing handed out, no message.
    bench().controller(d.id).clear_faults();
    // Exactly five refusals pin the limit: a sixth attempt would succeed, so both the 0 result and
    // the list ending at 4 show that none is made.
    fail(d, 0xF0, 0x01, 5);
    clear_trace(d);
    // The buffer still holds the good image from the first half; overwriting it with 0xAA makes
    // the zeros below proof that the failed call cleared it.
    std::fill(buffer.begin(), buffer.end(), 0xAA);
    EXPECT_EQ(access::DoReadCID(record, buffer), 0);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0; }));
    attempts.clear();
    for (const auto& e : commands(d))
        if (e.cdb[0] == 0xF0 && e.cdb[1] == 0x01) attempts.push_back(e.cdb[5]);
    EXPECT_EQ(attempts, (std::vector<std::uint8_t>{0, 1, 2, 3, 4}));
    Unlock(record);
}

// Each case refuses one command and checks the first 512 bytes of the buffer. In the variant CID
// case the F0 2A read that comes first still succeeds, because the fault names F0 02 only.
TEST_F(ConfigBlocksTest, FailedReadLeavesItsMessage) {
    const struct {
        const char* name;
        Model model;
        std::uint8_t op, sub;
        const Operation* run;
        const char* message;  // null: no message
        bool cleared;         // false: the buffer is left as it was
    } cases[] = {
        {"PAR", Model::M4190, 0xF0, 0x04, &kReadPar, "The Read PAR Command is failed", true},
        {"CID older", Model::Older, 0xF0, 0x02, &kReadCid, "The Read CID/WPRO Command is failed", true},
        {"CID variant", Model::Variant, 0xF0, 0x02, &kReadCid, "The Read CID/WPRO Command is failed", true},
        {"CID newer", Model::M4190, 0xF0, 0x02, &kReadCid, "The Read CID/WPRO Command is failed", true},
        {"WPRO through CID", Model::M4190, 0xF0, 0x02, &kReadWpro, "The Read CID/WPRO Command is failed", true},
        {"flash", Model::M4190, 0xF0, 0x20, &kReadFlash, "The Read Flash Command is failed", true},
        {"SFR", Model::Older, 0xF0, 0x26, &kReadSfr, "The Read SFR Command is failed", true},
        {"RAM", Model::Older, 0xF0, 0x2A, &kReadRam, "The Read RAM Command is failed", true},
        {"RAM newer", Model::M4190, 0xF0, 0x30, &kReadRam, "The Read RAM Command is failed", true},
        {"RAM direct", Model::Older, 0xF0, 0x2A, &kReadRamDirect, "The Read RAM Command is failed", true},
        {"WPRO older", Model::Older, 0xF0, 0x05, &kReadWpro, nullptr, false},
        {"WPRO QT", Model::M4190QT, 0xF0, 0x10, &kReadWpro, nullptr, true},
    };
    for (const auto& c : cases) {
        restart(OsFamily::Nt);
        const BenchDevice d = add(c.model);
        DiskInfo record = Lock();
        fail(d, c.op, c.sub);
        std::vector<std::uint8_t> buffer(2048, 0xAA);
        EXPECT_EQ((*c.run)(record, buffer), 0) << c.name;
        // Builds the expected sector: a background of 0, or 0xAA where the buffer is left alone,
        // with the message at byte 432. The longest message has 35 characters and ends at byte
        // 466, well inside the sector; its terminator is not copied but comes from the zero
        // background.
        std::vector<std::uint8_t> expected(512, c.cleared ? 0x00 : 0xAA);
        if (c.message != nullptr) std::memcpy(expected.data() + 432, c.message, std::strlen(c.message));
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin())) << c.name;
        Unlock(record);
    }
}

// The SFR and RAM blocks are read separately first to serve as the reference, and the flash read
// must then place selected bytes of them in its own result, such as sfr[289] in byte 10.
TEST_F(ConfigBlocksTest, QtFlashInformationIsCompletedFromSfrAndRam) {
    const BenchDevice d = add(Model::M4190QT);
    DiskInfo record = Lock();
    std::vector<std::uint8_t> sfr(512), ram_f8(1536), ram_f4(1536), flash(512);
    ASSERT_EQ(access::ReadSfrSector(access::PortOf(record), sfr), 1);
    ASSERT_EQ(access::ReadRamSectors(access::PortOf(record), 0xF8, 0, ram_f8), 1);
    ASSERT_EQ(access::ReadRamSectors(access::PortOf(record), 0xF4, 0, ram_f4), 1);
    // A refused flash read is still completed.
    fail(d, 0xF0, 0x06);
    // The result reports the refused flash command even though the SFR and RAM reads after it
    // succeed, so a 0 here does not mean an empty buffer.
    EXPECT_EQ(access::DoReadFlashInfo(record, flash), 0);
    const struct {
        std::size_t at;
        std::uint8_t from;
    } fields[] = {{10, sfr[289]},     {11, sfr[290]},    {13, sfr[291]},    {14, sfr[292]},    {15, sfr[128]},
                  {12, ram_f8[382]},  {16, ram_f8[362]}, {17, ram_f8[363]}, {18, ram_f8[336]}, {23, ram_f8[341]},
                  {309, ram_f4[383]}, {24, ram_f4[384]}, {25, ram_f4[385]}, {26, ram_f4[368]}};
    for (const auto& f : fields) EXPECT_EQ(flash[f.at], f.from) << "flash byte " << f.at;
    // The highest completed field is byte 309, so the message at 432 and the fields do not
    // overwrite each other.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(flash.data()) + 432), "The Read Flash Command is failed");
    Unlock(record);
}

TEST_F(ConfigBlocksTest, CidWriteRefusesAShortImage) {
    const BenchDevice d = add(Model::M4190);
    DiskInfo record = Lock();
    // Opening the unit may have sent commands of its own; with those gone, an empty trace at the
    // end proves that both calls were refused before anything reached the device.
    clear_trace(d);
    // Half of the 2048 bytes this family writes. The 100 byte buffer further down is shorter than
    // even one 512 byte sector and is refused by the read.
    std::vector<std::uint8_t> half(1024);
    EXPECT_EQ(access::DoWriteCID(record, half), 0);
    std::vector<std::uint8_t> small(100);
    EXPECT_EQ(access::DoReadCID(record, small), 0);
    EXPECT_TRUE(commands(d).empty());
    Unlock(record);
}

TEST_F(ConfigBlocksTest, QtCidWriteFailureNamesTheCommand) {
    const BenchDevice d = add(Model::M4190QT);
    DiskInfo record = Lock();
    std::vector<std::uint8_t> cid(2048);
    ASSERT_EQ(access::DoReadCID(record, cid), 1);
    // Set after the read, which has to succeed so that the image holds known bytes to compare
    // later.
    fail(d, 0xF1, 0x41);
    EXPECT_EQ(access::DoWriteCID(record, cid), 0);
    // A failed write puts its message into the caller's own image, so the bytes from 432 on are no
    // longer CID data and the image has to be read again before another write. The string stops at
    // the first zero byte, so this also checks that the message is terminated.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(cid.data()) + 432), "The Write CID Command is failed");
    EXPECT_EQ(cid[0], 0x12) << "the rest of the image stays";
    Unlock(record);
}

}  // namespace
}  // namespace wqx::test
