// Files facet of the simulated host. Paths on C: (the library's fixed files such as
// "C:\ResvBuffer.bin") live in the bench, under host/C/; every other path is a path of
// this machine.
#pragma once

#include <filesystem>

#include "host/host.h"

namespace wqx::sim {

class SimFiles final : public host::Files {
public:
    explicit SimFiles(const std::filesystem::path& bench_dir) : system_drive_(bench_dir / "host" / "C") {}

    std::string map_path(std::string_view fixed_path) override;
    std::FILE* open(std::string_view path, const char* mode) override;

private:
    std::filesystem::path system_drive_;
};

}  // namespace wqx::sim
