#include "commands/message_capture.h"

#include <algorithm>
#include <utility>

namespace wqx::cli {

MessageCapture::MessageCapture(Handler on_pump) : on_pump_(std::move(on_pump)) {
    WQXSetWindowMessages(&MessageCapture::post, on_pump_ ? &MessageCapture::pump : nullptr, this);
}

MessageCapture::~MessageCapture() { WQXSetWindowMessages(nullptr, nullptr, nullptr); }

std::vector<PostedMessage> MessageCapture::take() {
    const std::lock_guard lock(mutex_);
    std::vector<PostedMessage> out(queue_.begin(), queue_.end());
    queue_.clear();
    return out;
}

std::vector<PostedMessage> MessageCapture::wait_and_take(std::chrono::milliseconds limit, WakeFilter wakes) {
    std::unique_lock lock(mutex_);
    const bool waiting = wakes != nullptr && std::any_of(queue_.begin(), queue_.end(), wakes);
    // A wake() that comes while a picked message already waits stays for the next wait.
    if (!waiting) {
        waiter_wakes_ = wakes;
        posted_.wait_for(lock, limit, [this] { return woken_; });
        waiter_wakes_ = nullptr;
        woken_ = false;
    }
    std::vector<PostedMessage> out(queue_.begin(), queue_.end());
    queue_.clear();
    return out;
}

void MessageCapture::wake() {
    {
        const std::lock_guard lock(mutex_);
        woken_ = true;
    }
    posted_.notify_all();
}

int MessageCapture::post(void* context, WQX_HWND window, std::uint32_t message, std::uintptr_t wparam,
                         std::intptr_t lparam) {
    if (window == WQX_NO_WINDOW || window == ~WQX_HWND{0}) return 0;
    auto& self = *static_cast<MessageCapture*>(context);
    bool wake = false;
    {
        const std::lock_guard lock(self.mutex_);
        self.queue_.push_back({window, message, wparam, lparam});
        wake = self.waiter_wakes_ != nullptr && self.waiter_wakes_(self.queue_.back());
        self.woken_ = self.woken_ || wake;
    }
    if (wake) self.posted_.notify_all();
    return 1;
}

void MessageCapture::pump(void* context) {
    // Outside the lock: the handler may take time, and a worker may post meanwhile.
    for (const PostedMessage& m : static_cast<MessageCapture*>(context)->take())
        static_cast<MessageCapture*>(context)->on_pump_(m);
}

}  // namespace wqx::cli
