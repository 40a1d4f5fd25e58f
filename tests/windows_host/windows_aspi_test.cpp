// The adapter library path on the system's own loader (wine's here) with a fake
// adapter library: loaded by name, its two entry points found by name, the completion
// events the system's.
#include <gtest/gtest.h>

#include "host/windows/windows_aspi.h"

namespace wqx::host::windows_host {
namespace {

TEST(WindowsAspi, DrivesTheAdapterLibraryThroughItsTwoEntryPoints) {
    WindowsAspi aspi(win32());
    const Handle module = aspi.load_library("wnaspi32.dll");
    ASSERT_NE(module, 0u);
    EXPECT_TRUE(aspi.has_entry(module, "GetASPI32SupportInfo"));
    EXPECT_TRUE(aspi.has_entry(module, "SendASPI32Command"));
    EXPECT_FALSE(aspi.has_entry(module, "SendASPI32CommandEx"));
    EXPECT_EQ(aspi.support_info(module) & 0xFF, 2u);

    std::uint8_t data[4] = {};
    AspiExecRequest r;
    r.SRB_Cmd = kAspiExecCommand;
    r.CDBByte[0] = 0x12;
    r.SRB_BufPointer = data;
    r.SRB_BufLen = sizeof data;
    EXPECT_EQ(aspi.send_command(module, r), kAspiStatusCompleted);
    EXPECT_EQ(r.SRB_Status, kAspiStatusCompleted);
    EXPECT_EQ(data[0], 0x12);
    aspi.free_library(module);
}

TEST(WindowsAspi, AMissingLibraryLoadsAsNothing) {
    WindowsAspi aspi(win32());
    EXPECT_EQ(aspi.load_library("no_such_adapter_library.dll"), 0u);
    EXPECT_EQ(aspi.support_info(0), 0u);
    AspiExecRequest r;
    EXPECT_EQ(aspi.send_command(0, r), kAspiStatusError);
}

TEST(WindowsAspi, CompletionEventsAreManualReset) {
    WindowsAspi aspi(win32());
    const Handle event = aspi.create_event();
    ASSERT_NE(event, 0u);
    EXPECT_FALSE(aspi.wait_event(event, 0));
    SetEvent(reinterpret_cast<HANDLE>(event));
    EXPECT_TRUE(aspi.wait_event(event, 0));
    EXPECT_TRUE(aspi.wait_event(event, 0)) << "stays signalled until reset";
    aspi.reset_event(event);
    EXPECT_FALSE(aspi.wait_event(event, 0));
    aspi.close_event(event);
}

}  // namespace
}  // namespace wqx::host::windows_host
