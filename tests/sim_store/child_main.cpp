// The store tests' program: a child started to play a role does that, else the tests run.
#include <gtest/gtest.h>

#include "child_process.h"

int main(int argc, char** argv) {
    if (const auto code = wqx::sim::test::run_role(argc, argv)) return *code;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
