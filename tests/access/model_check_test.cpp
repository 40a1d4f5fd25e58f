// The model check of the lock: what each PAR answer makes of the record and the family.
#include "access/access_fixture.h"
#include "access/discovery.h"
#include "access/volume_lock.h"
#include "wqx/access.h"

namespace wqx::test {
namespace {

// What one lock leaves behind: the family code and the name go into shared state, the other
// expected values into the record.
struct Expected {
    Model model;
    int family;
    std::uint8_t is_new;
    std::uint8_t is_variant;
    std::int32_t serial_offset;
    std::uint32_t alt_offset;
    const char* name;
};

// M4187 and M4190 agree in every number and differ only in the name. Variant has a family code of
// its own but keeps the older offsets of 0.
constexpr Expected kModels[] = {
    {Model::Older, 0, 0, 0, 0, 0, "WQ4172A"},     {Model::Variant, 5, 0, 1, 0, 0, "WQ4172D"},
    {Model::M4187, 9, 1, 0, 32, 58, "WQ4187A"},   {Model::M4190, 9, 1, 0, 32, 58, "WQ4190A"},
    {Model::M4190QT, 17, 1, 0, 32, 58, "4190QT"},
};

class ModelCheckTest : public AccessTest {
protected:
    // The order matters: the open finds the unit, the lock identifies it, and the shared family
    // code and name are read before another lock can change them. The unlock must then leave the
    // record without a volume handle.
    void ExpectIdentified(char letter, const Expected& e) {
        DiskInfo record{};
        ASSERT_EQ(access::OpenSpecificWQXDisk(record, letter), 1);
        EXPECT_EQ(access::LockWQXDisk(record, 0), 1);
        const std::string model(sim::model_name(e.model));
        EXPECT_EQ(access::ControllerFamilyCode(), e.family) << model;
        EXPECT_EQ(record.IsNewController, e.is_new) << model;
        EXPECT_EQ(record.IsVariantController, e.is_variant) << model;
        EXPECT_EQ(record.SerialDescOffset, e.serial_offset) << model;
        EXPECT_EQ(record.AltDescOffset, e.alt_offset) << model;
        EXPECT_EQ(access::model_name(), e.name) << model;
        EXPECT_EQ(access::UnLockWQXDisk(record, 0), 1);
        EXPECT_EQ(record.hDisk, host::kInvalidHandle);
        access::CloseWQXDisk(record);
    }
};

TEST_F(ModelCheckTest, EachPARAnswer) {
    for (const Expected& e : kModels) {
        restart(OsFamily::Nt);
        add(e.model);
        ExpectIdentified('D', e);
    }
}

// Identification must not depend on what was locked before: every ordered pair of models.
TEST_F(ModelCheckTest, LocksInEveryOrder) {
    for (const Expected& first : kModels) {
        for (const Expected& second : kModels) {
            if (first.model == second.model) continue;
            restart(OsFamily::Nt);
            add(first.model);
            add(second.model);
            SCOPED_TRACE(std::string(sim::model_name(first.model)) + " then " +
                         std::string(sim::model_name(second.model)));
            ExpectIdentified('D', first);
            ExpectIdentified('E', second);
            // The third step shows that locking E: left nothing behind that changes what D:
            // yields. Five models give 5 * 4 = 20 ordered pairs.
            ExpectIdentified('D', first);
        }
    }
}

TEST_F(ModelCheckTest, ControllerWithoutNameInPAR) {
    // A 4190 whose PAR read fails looks like a controller without a model name: the
    // 0xF0 0x2A answer does not name "4190QT" either.
    const BenchDevice d = add(Model::M4190);
    fail(d, 0xF0, 0x04);
    DiskInfo record{};
    ASSERT_EQ(access::OpenSpecificWQXDisk(record, 'D'), 1);
    EXPECT_EQ(access::LockWQXDisk(record, 0), 1);
    EXPECT_EQ(access::ControllerFamilyCode(), 0);
    EXPECT_EQ(record.IsNewController, 0);
    // The offsets are those of a newer controller although IsNewController is 0, so that flag
    // alone does not tell where the descriptors are.
    EXPECT_EQ(record.SerialDescOffset, 32);
    EXPECT_EQ(record.AltDescOffset, 58u);
    access::UnLockWQXDisk(record, 0);
}

TEST_F(ModelCheckTest, VolumeGoneBeforeTheLock) {
    const BenchDevice d = add(Model::M4190);
    DiskInfo record{};
    ASSERT_EQ(access::OpenSpecificWQXDisk(record, 'D'), 1);
    // A nonzero code is planted so that the 0 read after the failed lock shows a reset and not an
    // untouched default.
    access::SetControllerFamilyCode(9);
    bench().unplug(d.id);
    EXPECT_EQ(access::LockWQXDisk(record, 0), 0);
    EXPECT_EQ(access::ControllerFamilyCode(), 0);
    EXPECT_EQ(record.IsNewController, 0);
    EXPECT_EQ(record.SerialDescOffset, 32);
    // The lock failed, so there is nothing to undo and the unlock returns 0 too.
    EXPECT_EQ(access::UnLockWQXDisk(record, 0), 0);
    EXPECT_EQ(GetControllerFamilyCode(), 0);
}

}  // namespace
}  // namespace wqx::test
