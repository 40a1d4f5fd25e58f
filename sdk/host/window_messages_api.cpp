// WQXSetWindowMessages: a caller's window system, given as two functions, becomes the
// messages facet of every host.
#include <mutex>

#include "host/host.h"
#include "wqx/host.h"

namespace wqx::host {

namespace {

// Keeps the two functions and their context under one mutex, so a call cannot pair a function with
// the context of another registration. post() and pump() copy what they need under the lock and
// call outside it, so a callback may post or register again without deadlock.
class CallerMessages final : public Messages {
public:
    void set(WQX_POST_MESSAGE post_to, WQX_PUMP_MESSAGES pump_with, void* context) {
        const std::lock_guard lock(mutex_);
        post_ = post_to;
        pump_ = pump_with;
        context_ = context;
    }

    bool post(Window window, std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) override {
        WQX_POST_MESSAGE post_to;
        void* context;
        {
            const std::lock_guard lock(mutex_);
            post_to = post_;
            context = context_;
        }
        return post_to != nullptr && post_to(context, window, message, wparam, lparam) != 0;
    }

    void pump() override {
        WQX_PUMP_MESSAGES pump_with;
        void* context;
        {
            const std::lock_guard lock(mutex_);
            pump_with = pump_;
            context = context_;
        }
        // Outside the lock: what the pump dispatches may post again.
        if (pump_with != nullptr) pump_with(context);
    }

private:
    std::mutex mutex_;
    WQX_POST_MESSAGE post_ = nullptr;
    WQX_PUMP_MESSAGES pump_ = nullptr;
    void* context_ = nullptr;
};

// The instance is static, so the pointer handed to set_window_messages() stays valid after the
// registering call returns.
CallerMessages& caller_messages() {
    static CallerMessages messages;
    return messages;
}

}  // namespace

}  // namespace wqx::host

extern "C" WQX_API void WQXSetWindowMessages(WQX_POST_MESSAGE post, WQX_PUMP_MESSAGES pump, void* context) {
    wqx::host::CallerMessages& messages = wqx::host::caller_messages();
    messages.set(post, pump, context);
    // The functions are stored before the facet is handed over, so its first user finds them in
    // place. A null post withdraws the facet even when a pump was given.
    wqx::host::set_window_messages(post != nullptr ? &messages : nullptr);
}
