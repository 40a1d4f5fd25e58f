// Failures of a command and the exit status each one ends the tool with.
#pragma once

#include <stdexcept>
#include <string>

namespace wqx::cli {

// The statuses scripts rely on.
enum class ExitStatus : int {
    Success = 0,
    Failed = 1,     // the operation ran and failed
    Usage = 2,      // unknown command, bad number, missing argument
    NotFound = 3,   // no such device or bench
};

class CliError : public std::runtime_error {
public:
    CliError(ExitStatus status, const std::string& message)
        : std::runtime_error(message), status_(status) {}
    ExitStatus status() const { return status_; }

private:
    ExitStatus status_;
};

inline CliError usage_error(const std::string& message) { return {ExitStatus::Usage, message}; }
inline CliError not_found(const std::string& message) { return {ExitStatus::NotFound, message}; }
inline CliError failed(const std::string& message) { return {ExitStatus::Failed, message}; }

}  // namespace wqx::cli
