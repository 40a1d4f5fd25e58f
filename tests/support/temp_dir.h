// A fresh folder under the system's temporary directory, removed with its content at the
// end of the scope. Unique between processes, threads and runs.
#pragma once

#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "support/process_id.h"

namespace wqx::testsupport {

// A unique, not yet existing path in the system's temporary folder.
inline std::filesystem::path UniqueTempPath(const std::string& stem) {
    static std::atomic<unsigned> counter{0};
    return std::filesystem::temp_directory_path() /
           (stem + "-" + std::to_string(CurrentProcessId()) + "-" + std::to_string(counter++) + "-" +
            std::to_string(std::random_device{}()));
}

class TempDir {
public:
    explicit TempDir(const std::string& stem = "wqx-test") : path_(UniqueTempPath(stem)) {
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace wqx::testsupport
