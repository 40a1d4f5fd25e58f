#include "sim/store/change_batch.h"

#include <map>
#include <memory>
#include <utility>

namespace wqx::sim {

// Keyed by the folder's identity (device and inode), so that a relative and an absolute name of
// one bench share its batches; a folder that cannot be looked at gets batches of its
// own name (its change then fails on its files, as it would alone).
ChangeBatches& ChangeBatches::of(const fs::path& dir) {
    static std::mutex registry_mutex;
    static std::map<FileId, std::unique_ptr<ChangeBatches>> by_id;
    static std::map<std::string, std::unique_ptr<ChangeBatches>> by_name;
    FileInfo info;
    const bool known = path_info(dir, info);
    const std::lock_guard lock(registry_mutex);
    auto& slot = known ? by_id[info.id] : by_name[dir.string()];
    if (!slot) slot = std::make_unique<ChangeBatches>();
    return *slot;
}

void ChangeBatches::run(const Change& change, const Writer& write) {
    Request mine;
    mine.change = &change;
    std::unique_lock lock(mutex_);
    waiting_.push_back(&mine);
    written_.wait(lock, [&] { return mine.done || !writing_; });
    if (!mine.done) {
        writing_ = true;
        std::vector<Request*> batch;
        batch.swap(waiting_);
        lock.unlock();
        std::exception_ptr failure;
        try {
            write(batch);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        // Once done, a request's owner may return and free it: nothing touches it after.
        for (Request* r : batch) {
            if (failure && !r->error) r->error = failure;
            r->done = true;
        }
        writing_ = false;
        written_.notify_all();
    }
    if (mine.error) std::rethrow_exception(mine.error);
}

std::size_t apply_changes(std::span<ChangeBatches::Request* const> batch, nlohmann::json& doc) {
    std::size_t changed = 0;
    for (ChangeBatches::Request* r : batch) {
        // A lone change works on the document itself, uncopied: when it throws, nothing is
        // written.
        const bool lone = batch.size() == 1;
        nlohmann::json trial = lone ? std::move(doc) : doc;
        try {
            const bool moved = (*r->change)(trial);
            if (moved || lone) doc = std::move(trial);
            if (moved) ++changed;
        } catch (...) {
            r->error = std::current_exception();
        }
    }
    return changed;
}

}  // namespace wqx::sim
