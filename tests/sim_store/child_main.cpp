// The store tests' program: a child started to play a role does that, else the tests run.
#include <gtest/gtest.h>

#include "child_process.h"

int main(int argc, char** argv) {
    if (const auto code = wqx::sim::test::run_role(argc, argv)) return *code;
    // A child whose role was lost on its way never runs the tests (which start children).
    if (wqx::sim::test::is_child()) return 96;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
