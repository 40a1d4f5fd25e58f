// A count of the worker threads of one kind the library started, for callers that
// must wait until the last of them has ended.
#pragma once

#include <condition_variable>
#include <mutex>

namespace wqx::host {

class WorkerCount {
public:
    void enter() {
        const std::lock_guard lock(mutex_);
        ++running_;
    }
    void leave() {
        const std::lock_guard lock(mutex_);
        if (--running_ == 0) ended_.notify_all();
    }
    // Returns once no worker is running.
    void wait() {
        std::unique_lock lock(mutex_);
        ended_.wait(lock, [this] { return running_ == 0; });
    }
    bool running() {
        const std::lock_guard lock(mutex_);
        return running_ != 0;
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    int running_ = 0;
};

}  // namespace wqx::host
