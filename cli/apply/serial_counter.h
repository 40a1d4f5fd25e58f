// The running counter of a recipe's serials, kept in a state file next to the recipe
// ("RECIPE.counter"). Each draw takes a lock beside it ("RECIPE.counter.lock"), so runs
// that overlap never draw the same value, and replaces the file atomically (a temporary
// file, fsync, rename) before the value is used: a run that fails or is killed after a
// draw leaves that value drawn, never to be given again. The draws that threads of one
// run ask for while a draw is being written wait for it and are then written together,
// in the order they were asked for: one lock and one sync for all of them.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

namespace wqx::cli::apply {

class SerialCounter {
public:
    // `start`: the first value when there is no state file yet.
    SerialCounter(const std::filesystem::path& recipe, std::uint64_t start);

    // The next value; a failed CliError naming the file when the state cannot be read
    // or written (a corrupt state file is never started afresh).
    std::uint64_t draw() const;

    const std::filesystem::path& state_file() const { return state_; }

private:
    // One draw asked for: its value, or the failure of the write that was to give it.
    struct Ask {
        std::optional<std::uint64_t> value;
        std::exception_ptr failure;
    };
    // `count` values, the first returned, written under the lock file.
    std::uint64_t take(std::uint64_t count) const;
    void serve(std::unique_lock<std::mutex>& guard) const;

    std::filesystem::path state_;
    std::filesystem::path lock_;
    std::uint64_t start_;
    mutable std::mutex mutex_;
    mutable std::condition_variable served_;
    mutable std::vector<Ask*> waiting_;  // asked for, not yet in a write
    mutable bool writing_ = false;
};

}  // namespace wqx::cli::apply
