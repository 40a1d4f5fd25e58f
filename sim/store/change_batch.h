// Changes of one document asked for by several threads of a process at once, applied in
// batches: the first thread to find no batch running writes every change queued by then
// in one go (one lock, one read, one write, one sync), and the others wait for it. A
// thread whose change arrives while a batch is being written goes in the next one.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/store/file_system.h"

namespace wqx::sim {

class ChangeBatches {
public:
    using Change = std::function<bool(nlohmann::json&)>;

    // One caller's change, and what became of it.
    struct Request {
        const Change* change = nullptr;
        std::exception_ptr error;  // set by the writer when this change, or its batch, failed
        bool done = false;
    };
    // Writes a batch: it runs each request's change in order and records a change's own
    // failure in its request; what it throws fails the whole batch.
    using Writer = std::function<void(std::span<Request* const>)>;

    // The batches of the folder `dir` in this process, whatever name it is reached by.
    static ChangeBatches& of(const fs::path& dir);

    // Returns once `change` is written, with the batch `write` wrote it in; rethrows the
    // change's failure or its batch's.
    void run(const Change& change, const Writer& write);

private:
    std::mutex mutex_;
    std::condition_variable written_;
    std::vector<Request*> waiting_;
    bool writing_ = false;
};

// Runs every change of `batch` on `doc`, in order, and returns how many changed it. A
// change that throws is recorded in its request and none of its edits are kept (a
// batch of that change alone then has nothing to write).
std::size_t apply_changes(std::span<ChangeBatches::Request* const> batch, nlohmann::json& doc);

}  // namespace wqx::sim
