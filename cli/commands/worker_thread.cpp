#include "commands/worker_thread.h"

#include "device_answer.h"

namespace wqx::cli {

WorkerThread::WorkerThread(MessageCapture& capture, ThreadDataStruct& block, Worker worker, Where where) {
    if (where == Where::Here) {
        run(capture, block, worker);
    } else {
        thread_ = std::thread([this, &capture, &block, worker] { run(capture, block, worker); });
    }
}

WorkerThread::~WorkerThread() { join(); }

void WorkerThread::run(MessageCapture& capture, ThreadDataStruct& block, Worker worker) {
    result_ = worker(&block);
    refusal_ = take_thread_refusal();
    busy_ = WQXTakeBusyDevice();
    finished_.store(true, std::memory_order_release);
    capture.wake();
}

// What the worker's device calls met becomes the command's, once.
int WorkerThread::join() {
    if (thread_.joinable()) thread_.join();
    if (handed_) return result_;
    handed_ = true;
    if (refusal_) keep_handed_refusal(*refusal_);
    if (busy_ != 0) keep_handed_busy_device(busy_);
    return result_;
}

}  // namespace wqx::cli
