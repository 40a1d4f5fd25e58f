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

}  // namespace
}  // namespace wqx::host::linux_host
