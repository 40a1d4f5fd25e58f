// A device with a reserved area of 1,024 sectors, for the `hidden` commands.
#pragma once

#include <string>

#include "tests/cli_reserved/device_tool_test.h"

namespace wqx::cli::test {

class HiddenCommandsTest : public DeviceToolTest {
protected:
    void SetUp() override {
        DeviceToolTest::SetUp();
        d_ = letter(add(wqx::test::Layout(0, 1024)).at(0));
    }
    std::string d_;
};

}  // namespace wqx::cli::test
