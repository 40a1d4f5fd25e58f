#include "commands/message_capture.h"

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

namespace wqx::cli {

namespace {

// The tool's side of WQXSetWindowMessages, while any capture lives: a message goes to the
// capture of its window, a pump to the captures the pumping thread made.
class Router {
public:
    WQX_HWND add(MessageCapture* capture) {
        const std::lock_guard lock(mutex_);
        const WQX_HWND window = next_window_++;
        if (captures_.empty()) WQXSetWindowMessages(&Router::post, &Router::pump, this);
        captures_.push_back({capture, window, std::this_thread::get_id()});
        return window;
    }
    void remove(const MessageCapture* capture) {
        const std::lock_guard lock(mutex_);
        std::erase_if(captures_, [&](const Entry& e) { return e.capture == capture; });
        if (captures_.empty()) WQXSetWindowMessages(nullptr, nullptr, nullptr);
    }

private:
    struct Entry {
        MessageCapture* capture;
        WQX_HWND window;
        std::thread::id thread;
    };

    // Under the lock, so that a capture never goes while a message is given to it.
    static int post(void* context, WQX_HWND window, std::uint32_t message, std::uintptr_t wparam,
                    std::intptr_t lparam) {
        auto& self = *static_cast<Router*>(context);
        const std::lock_guard lock(self.mutex_);
        for (const Entry& e : self.captures_)
            if (e.window == window) return e.capture->post({window, message, wparam, lparam}) ? 1 : 0;
        return 0;
    }
    // The thread's own captures outlive its pump: no lock is held while they handle it.
    static void pump(void* context) {
        auto& self = *static_cast<Router*>(context);
        std::vector<MessageCapture*> mine;
        {
            const std::lock_guard lock(self.mutex_);
            for (const Entry& e : self.captures_)
                if (e.thread == std::this_thread::get_id() && e.capture->pumps()) mine.push_back(e.capture);
        }
        for (MessageCapture* capture : mine) capture->pump();
    }

    std::mutex mutex_;
    std::vector<Entry> captures_;
    WQX_HWND next_window_ = 1;  // never WQX_NO_WINDOW
};

Router& router() {
    static Router r;
    return r;
}

}  // namespace

MessageCapture::MessageCapture(Handler on_pump) : window_(router().add(this)), on_pump_(std::move(on_pump)) {}

MessageCapture::~MessageCapture() { router().remove(this); }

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

bool MessageCapture::post(const PostedMessage& m) {
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back(m);
        wake = waiter_wakes_ != nullptr && waiter_wakes_(queue_.back());
        woken_ = woken_ || wake;
    }
    if (wake) posted_.notify_all();
    return true;
}

void MessageCapture::pump() {
    // Outside the lock: the handler may take time, and a worker may post meanwhile.
    for (const PostedMessage& m : take()) on_pump_(m);
}

}  // namespace wqx::cli
