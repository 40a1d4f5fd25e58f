/*
 * Keeps posted messages in memory instead of sending them to a window system. A post goes to both
 * a queue and a history; pump and take empty the queue, while the history stays until it is
 * cleared. One mutex guards all of this state.
 */
#include "host/headless_messages.h"

namespace wqx::host {

bool HeadlessMessages::post(Window window, std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) {
    if (!is_window(window)) return false;
    std::lock_guard lock(mutex_);
    PostedMessage m{window, message, wparam, lparam};
    queue_.push_back(m);
    history_.push_back(m);
    return true;
}

void HeadlessMessages::pump() {
    for (;;) {
        PostedMessage m;
        Handler handler;
        {
            // The lock covers only the dequeue and the handler's copy, so a handler may post or
            // replace handlers without deadlock. What it posts is delivered by this same pump.
            std::lock_guard lock(mutex_);
            if (queue_.empty()) return;
            m = queue_.front();
            queue_.pop_front();
            auto it = handlers_.find(m.window);
            if (it != handlers_.end()) handler = it->second;
        }
        // A message for a window without a handler leaves the queue undelivered.
        if (handler) handler(m);
    }
}

void HeadlessMessages::set_handler(Window window, Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_[window] = std::move(handler);
}

void HeadlessMessages::clear_handler(Window window) {
    std::lock_guard lock(mutex_);
    handlers_.erase(window);
}

std::vector<PostedMessage> HeadlessMessages::take() {
    std::lock_guard lock(mutex_);
    std::vector<PostedMessage> out(queue_.begin(), queue_.end());
    queue_.clear();
    return out;
}

std::vector<PostedMessage> HeadlessMessages::history() const {
    std::lock_guard lock(mutex_);
    return history_;
}

void HeadlessMessages::clear_history() {
    std::lock_guard lock(mutex_);
    history_.clear();
}

}  // namespace wqx::host
