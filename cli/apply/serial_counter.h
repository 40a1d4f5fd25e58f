// The running counter of a recipe's serials, kept in a state file next to the recipe
// ("RECIPE.counter"). Each draw takes a lock beside it ("RECIPE.counter.lock"), so runs
// that overlap never draw the same value, and replaces the file atomically (a temporary
// file, fsync, rename) before the value is used: a run that fails or is killed after a
// draw leaves that value drawn, never to be given again.
#pragma once

#include <cstdint>
#include <filesystem>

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
    std::filesystem::path state_;
    std::filesystem::path lock_;
    std::uint64_t start_;
};

}  // namespace wqx::cli::apply
