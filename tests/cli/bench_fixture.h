// A temporary bench and the built tool run on it.
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "temp_dir.h"
#include "tool_runner.h"

namespace wqx::cli::test {

// Whether the tool of this build has the command: the Windows tool has no `apply`.
inline bool tool_has(const std::string& command) {
#if defined(_WIN32)
    return command != "apply";
#else
    (void)command;
    return true;
#endif
}

// Removes a variable from this process's environment (and the tool's it starts).
inline void unset_variable(const char* name) {
#if defined(_WIN32)
    ::_putenv_s(name, "");  // an empty value removes it
#else
    ::unsetenv(name);
#endif
}

class ToolTest : public ::testing::Test {
protected:
    void SetUp() override { unset_variable("WQX_BENCH"); }  // the tests say which bench they mean

    ToolResult tool(std::vector<std::string> args, std::string input = {}) {
        return run_tool_process(ToolRun{std::move(args), {}, std::move(input)}, scratch_.path());
    }
    std::string bench_dir() const { return (temp_ / "bench").string(); }
    // The tool on this test's bench.
    ToolResult on_bench(std::initializer_list<std::string> args) {
        std::vector<std::string> all{"--bench", bench_dir()};
        all.insert(all.end(), args);
        return tool(all);
    }
    // The same with --json; a test failure unless it exits 0.
    nlohmann::json json(std::initializer_list<std::string> args) {
        std::vector<std::string> all{"--bench", bench_dir(), "--json"};
        all.insert(all.end(), args);
        const auto result = tool(all);
        EXPECT_EQ(result.status, 0) << result.out << result.err;
        return result.json();
    }

    TempDir temp_;

private:
    TempDir scratch_;
};

// A test with a bench already initialised.
class BenchTest : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        const auto init = on_bench({"bench", "init"});
        ASSERT_EQ(init.status, 0) << init.err;
    }
};

}  // namespace wqx::cli::test
