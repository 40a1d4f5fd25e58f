// The tool on a temporary bench whose devices the test lays out in-process first.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_fixture.h"
#include "sim/machine/bench.h"
#include "tests/support/host_files.h"
#include "tests/reserved/bench_layouts.h"

namespace wqx::cli::test {

class DeviceToolTest : public BenchTest {
protected:
    // A device added with `bench add`, then given `layout`; its units' letters.
    std::vector<char> add(const wqx::test::Layout& layout, const std::string& model = "4190",
                          const std::string& serial = "CLI-SERIAL") {
        const auto added = json({"bench", "add", "--model", model, "--capacity", "8M", "--serial", serial});
        sim::Bench bench = sim::Bench::open(bench_dir());
        const sim::BenchDevice d = wqx::test::ApplyLayout(bench, added["id"].get<std::uint32_t>(), layout);
        std::vector<char> letters;
        for (const auto& unit : d.letters) letters.push_back(unit.letter);
        return letters;
    }

    static std::string letter(char l) { return std::string(1, l); }

    std::string file(const std::string& name) const { return (temp_ / name).string(); }

    void write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        std::ofstream(file(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::vector<std::uint8_t> read(const std::string& name) const {
        return testsupport::ReadHostFile(file(name));
    }

    // The tool with --json on this bench, whatever its exit status.
    ToolResult run_json(std::vector<std::string> args) {
        args.insert(args.begin(), {"--bench", bench_dir(), "--json"});
        return tool(args);
    }
};

}  // namespace wqx::cli::test
