// The run's report: JSON Lines, appended to and flushed record by record, so a run that
// is killed leaves every record it wrote. Three kinds of record, each with the unit's
// letter: "unit-start" (identity before), "step" (its start, duration, outcome) and
// "unit" (identity after, every step, the result).
#pragma once

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

namespace wqx::cli::apply {

class Report {
public:
    // A failed CliError naming the file when it cannot be opened for appending.
    explicit Report(const std::filesystem::path& file);
    ~Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    // Whether an earlier run left a "unit" record that passed with this serial after it.
    bool passed(const std::string& serial) const { return passed_.count(serial) != 0; }
    void write(const nlohmann::json& record);

    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
    std::FILE* out_ = nullptr;
    std::mutex mutex_;
    std::set<std::string> passed_;
};

}  // namespace wqx::cli::apply
