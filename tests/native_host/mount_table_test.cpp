// Reading the mount table: numbers and escaped mount points.
#include <gtest/gtest.h>

#include "host/linux/mount_table.h"

namespace wqx::host::linux_host {
namespace {

TEST(MountInfo, ParsesDeviceNumbersAndUnescapesMountPoints) {
    const std::string text =
        "22 1 0:21 / /proc rw,nosuid - proc proc rw\n"
        "36 25 8:17 / /media/op/MY\\040DISK rw,relatime shared:1 - vfat /dev/sdb1 rw\n"
        "garbage\n"
        "37 25 8:x / /broken rw - vfat /dev/sdb2 rw\n";
    const auto entries = parse_mountinfo(text);
    // Two of the four lines count: "garbage" and the line whose minor number is "x" are dropped,
    // and parsing goes on. The index 1 below needs this size, hence ASSERT.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].major, 8u);
    EXPECT_EQ(entries[1].minor, 17u);
    // \040 is octal for 32, the space character.
    EXPECT_EQ(entries[1].mount_point, "/media/op/MY DISK");
}

// What the eject, restart and lock refusals see: the mounts of a disk and its partitions,
// and nothing of another disk, not even one in the same sysfs directory.
TEST(MountInfo, AMountCountsForTheDiskItOrItsPartitionSitsOn) {
    const std::string text =
        "22 1 0:21 / /proc rw - proc proc rw\n"
        "30 25 8:1 / /media/op/PUBLIC rw - vfat /dev/sda1 rw\n"
        "31 25 8:0 / /mnt/whole rw - vfat /dev/sda rw\n"
        "32 25 8:17 / /media/op/OTHER rw - vfat /dev/sdb1 rw\n"
        "33 25 8:160 / /mnt/sdk rw - vfat /dev/sdk rw\n"
        "34 25 8:99 / /mnt/gone rw - vfat /dev/sdz rw\n";
    const BlockSyspath syspath_of = [](std::uint32_t major, std::uint32_t minor) -> std::filesystem::path {
        const std::filesystem::path usb = "/sys/devices/pci0000:00/usb1/1-1/1-1:1.0/host0/target0:0:0/0:0:0:0/block";
        if (major != 8) return {};
        switch (minor) {
        case 0:
            return usb / "sda";
        case 1:
            return usb / "sda" / "sda1";
        case 16:
            return "/sys/devices/pci0000:00/ata1/host1/target1:0:0/1:0:0:0/block/sdb";
        case 17:
            return "/sys/devices/pci0000:00/ata1/host1/target1:0:0/1:0:0:0/block/sdb/sdb1";
        case 160:
            return usb / "sdk";
        default:
            return {};
        }
    };
    const auto table = parse_mountinfo(text);
    EXPECT_EQ(mounts_on_disk(table, syspath_of(8, 0), syspath_of),
              (std::vector<std::string>{"/media/op/PUBLIC", "/mnt/whole"}));
    EXPECT_EQ(mounts_on_disk(table, syspath_of(8, 16), syspath_of), std::vector<std::string>{"/media/op/OTHER"});
    EXPECT_TRUE(mounts_on_disk(table, syspath_of(8, 32), syspath_of).empty());  // a disk sysfs does not know
    // The disk service unmounts by block device: each mount comes with its node.
    const auto mounts = disk_mounts(table, syspath_of(8, 0), syspath_of);
    ASSERT_EQ(mounts.size(), 2u);
    EXPECT_EQ(mounts[0].node, "/dev/sda1");
    EXPECT_EQ(mounts[1].node, "/dev/sda");
}

}  // namespace
}  // namespace wqx::host::linux_host
