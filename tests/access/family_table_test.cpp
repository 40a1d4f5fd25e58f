// The family table against the bench's controllers: the row a lock chooses for each
// model names only commands that model's controller answers, in the form it expects.
#include <string>
#include <vector>

#include "access/access_fixture.h"
#include "access/command_block.h"
#include "access/discovery.h"
#include "access/family_table.h"
#include "access/volume_lock.h"
#include "sim/controller/firmware.h"
#include "sim/controller/memory_medium.h"

namespace wqx::test {
namespace {

constexpr std::uint64_t kSectors = 1u << 18;
constexpr std::uint8_t kRamAddress = 0x10;

// A controller of `model` of its own, fresh from the factory.
class Controller {
public:
    explicit Controller(Model model)
        : id_{model, kSectors, "SN0001"},
          nv_(sim::factory_state(id_)),
          medium_(kSectors),
          fw_(id_, nv_, ram_, medium_) {}

    // Whether the controller takes `cb` with a data phase of the length its byte 11 names.
    bool answers(const CommandBlock& cb) {
        std::vector<std::uint8_t> data(access::VendorLength(cb), 0);
        const bool out = cb.bytes[0] == access::kOpVendorWrite;
        if (out) std::copy_n(nv_.cid.begin(), std::min(data.size(), nv_.cid.size()), data.begin());
        const sim::Direction direction = data.empty() ? sim::Direction::None
                                         : out        ? sim::Direction::Out
                                                      : sim::Direction::In;
        return fw_.execute(sim::Command{cb.bytes, 0, direction, data}).good;
    }

private:
    sim::DeviceIdentity id_;
    sim::NvState nv_;
    sim::RamState ram_;
    sim::MemoryMedium medium_;
    sim::Firmware fw_;
};

struct Named {
    const char* what;
    CommandBlock (*command)();
};

class FamilyTableTest : public AccessTest, public ::testing::WithParamInterface<Model> {
protected:
    // The row the lock of a device of the model chooses, and whether it made the record newer.
    const access::ControllerFamily& LockedRow(bool& newer_record) {
        restart(OsFamily::Nt);
        add(GetParam());
        DiskInfo record{};
        EXPECT_EQ(access::OpenSpecificWQXDisk(record, 'D'), 1);
        EXPECT_EQ(access::LockWQXDisk(record, 0), 1);
        const access::ControllerFamily& row = access::CurrentFamily();
        newer_record = access::IsNewerRecord(record);
        access::UnLockWQXDisk(record, 0);
        access::CloseWQXDisk(record);
        return row;
    }
};

TEST_P(FamilyTableTest, TheLockedRowNamesCommandsItsControllerAnswers) {
    bool newer_record = false;
    const access::ControllerFamily& row = LockedRow(newer_record);
    const std::string model(sim::model_name(GetParam()));
    EXPECT_EQ(row.newer, newer_record) << model << ": the row and the record's generation";

    Controller controller(GetParam());
    const Named commands[] = {
        {"CID read", row.cid_read_command},     {"WPRO read", row.wpro_read_command},
        {"PAR read", row.par_read_command},     {"SFR read", row.sfr_read_command},
        {"flash info", row.flash_info_command}, {"close", row.close_command},
        {"CID write", row.cid_write_command},
    };
    for (const Named& c : commands) {
        if (c.command == nullptr) continue;
        EXPECT_TRUE(controller.answers(c.command())) << model << ": " << c.what;
    }
    EXPECT_TRUE(controller.answers(row.ram_read_command(kRamAddress))) << model << ": RAM read";
    EXPECT_EQ(row.close_command == nullptr, row.judges_login) << model << ": a family closed by a login judges it";
}

INSTANTIATE_TEST_SUITE_P(Models, FamilyTableTest,
                         ::testing::Values(Model::Older, Model::Variant, Model::M4187, Model::M4190, Model::M4190QT),
                         [](const ::testing::TestParamInfo<Model>& p) {
                             return std::string(sim::model_name(p.param));
                         });

}  // namespace
}  // namespace wqx::test
