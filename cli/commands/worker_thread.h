// A library worker run for a command. When the command follows the worker live (a
// progress bar), the worker runs on a thread of the command's own, and the command keeps
// the worker's parameter block alive until the thread has ended, so it never waits for a
// hand-over: it follows the worker's messages and learns of its end from the capture's
// wake-up. When nothing is drawn while it runs, the worker runs on the command's thread,
// and its messages wait in the capture until it returns.
#pragma once

#include <atomic>
#include <optional>
#include <thread>

#include "commands/message_capture.h"
#include "wqx/access.h"
#include "wqx/types.h"

namespace wqx::cli {

class WorkerThread {
public:
    using Worker = int (*)(ThreadDataStruct*);
    enum class Where { OwnThread, Here };

    // Runs `worker` on `block`, on a thread of its own (returning at once) or here
    // (returning when the worker has); its end wakes `capture`'s wait. Both outlive the
    // worker.
    WorkerThread(MessageCapture& capture, ThreadDataStruct& block, Worker worker, Where where);
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Whether the worker has returned; what it posted before is in the capture by then.
    bool finished() const { return finished_.load(std::memory_order_acquire); }
    // Waits for the thread and gives the worker's result.
    int join();
    // Where a command runs its worker: on a thread of its own only while `live` (a
    // progress bar) follows the worker's messages as they come.
    static Where where_for(bool live) { return live ? Where::OwnThread : Where::Here; }

private:
    void run(MessageCapture& capture, ThreadDataStruct& block, Worker worker);

    std::atomic<bool> finished_{false};
    int result_ = 0;
    // What the worker thread's device calls met, for the command's thread.
    std::optional<WQX_DEVICE_REFUSAL> refusal_;
    char busy_ = 0;
    bool handed_ = false;
    std::thread thread_;
};

}  // namespace wqx::cli
