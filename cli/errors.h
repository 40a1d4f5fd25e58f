// Failures of a command and the exit status each one ends the tool with.
#pragma once

#include <stdexcept>
#include <string>

namespace wqx::cli {

// The statuses scripts rely on.
enum class ExitStatus : int {
    Success = 0,
    Failed = 1,        // the operation ran and failed
    Usage = 2,         // unknown command, bad number, missing argument
    NotFound = 3,      // no such device or bench
    NotConfirmed = 4,  // a command that destroys data was not confirmed at the terminal
};

class CliError : public std::runtime_error {
public:
    CliError(ExitStatus status, const std::string& message, bool reported = false)
        : std::runtime_error(message), status_(status), reported_(reported) {}
    ExitStatus status() const { return status_; }
    // The command already printed its result (text and document); only the status is left.
    bool reported() const { return reported_; }

private:
    ExitStatus status_;
    bool reported_;
};

inline CliError usage_error(const std::string& message) { return {ExitStatus::Usage, message}; }
inline CliError not_found(const std::string& message) { return {ExitStatus::NotFound, message}; }
inline CliError not_confirmed(const std::string& message) { return {ExitStatus::NotConfirmed, message}; }
inline CliError failed(const std::string& message) { return {ExitStatus::Failed, message}; }
// An operation that ran and failed, whose result the command printed as for a success
// (its text, or its document with "ok": false): exit status 1 and nothing more.
inline CliError reported_failure(const std::string& message) { return {ExitStatus::Failed, message, true}; }

}  // namespace wqx::cli
