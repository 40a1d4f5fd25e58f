#include "commands/worker_thread.h"

namespace wqx::cli {

WorkerThread::WorkerThread(MessageCapture& capture, ThreadDataStruct& block, Worker worker)
    : thread_([this, &capture, &block, worker] {
          result_ = worker(&block);
          finished_.store(true, std::memory_order_release);
          capture.wake();
      }) {}

WorkerThread::~WorkerThread() {
    if (thread_.joinable()) thread_.join();
}

int WorkerThread::join() {
    if (thread_.joinable()) thread_.join();
    return result_;
}

}  // namespace wqx::cli
