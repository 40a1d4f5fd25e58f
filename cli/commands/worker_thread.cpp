#include "commands/worker_thread.h"

#include "device_answer.h"

namespace wqx::cli {

WorkerThread::WorkerThread(MessageCapture& capture, ThreadDataStruct& block, Worker worker)
    : thread_([this, &capture, &block, worker] {
          result_ = worker(&block);
          refusal_ = take_thread_refusal();
          busy_ = WQXTakeBusyDevice();
          finished_.store(true, std::memory_order_release);
          capture.wake();
      }) {}

WorkerThread::~WorkerThread() { join(); }

int WorkerThread::join() {
    if (!thread_.joinable()) return result_;
    thread_.join();
    if (refusal_) keep_handed_refusal(*refusal_);
    if (busy_ != 0) keep_handed_busy_device(busy_);
    return result_;
}

}  // namespace wqx::cli
