// Files facet of the simulated machine. Paths on C: (the library's fixed files such as
// "C:\ResvBuffer.bin") live in the bench, under host/C/ (on Windows only the files in
// C:'s root: the rest of C: is this machine's); every other path is a path of this
// machine, which is never opened for writing when it is one of the bench's own files
// (Bench::check_output).
#pragma once

#include <filesystem>

#include "host/host.h"
#include "sim/machine/bench.h"

namespace wqx::sim {

class SimFiles final : public host::Files {
public:
    explicit SimFiles(const Bench& bench) : bench_(bench), system_drive_(bench.dir() / "host" / "C") {}

    std::string map_path(std::string_view fixed_path) override;
    std::FILE* open(std::string_view path, const char* mode) override;

private:
    const Bench& bench_;
    std::filesystem::path system_drive_;
};

}  // namespace wqx::sim
