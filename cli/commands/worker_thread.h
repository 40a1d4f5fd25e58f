// A library worker run on a thread of the command's own. The command keeps the worker's
// parameter block alive until the thread has ended, so it never waits for a hand-over:
// it follows the worker's messages and learns of its end from the capture's wake-up.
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

    // Starts `worker` on `block`; its end wakes `capture`'s wait. Both outlive the thread.
    WorkerThread(MessageCapture& capture, ThreadDataStruct& block, Worker worker);
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Whether the worker has returned; what it posted before is in the capture by then.
    bool finished() const { return finished_.load(std::memory_order_acquire); }
    // Waits for the thread and gives the worker's result.
    int join();

private:
    std::atomic<bool> finished_{false};
    int result_ = 0;
    // What the worker thread's device calls met, for the command's thread.
    std::optional<WQX_DEVICE_REFUSAL> refusal_;
    char busy_ = 0;
    std::thread thread_;
};

}  // namespace wqx::cli
