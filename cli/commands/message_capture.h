// A library worker's messages go to a queue of the command's own while it runs
// (WQXSetWindowMessages). The command takes them in order, or a handler receives them
// when the library pumps the calling thread (a mode change does after each progress
// message). Each capture has a window of its own, which the command gives the library:
// commands running at once on several threads (a recipe's units) each receive only
// their own messages, and a pump reaches only the pumping thread's captures.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "wqx/host.h"

namespace wqx::cli {

struct PostedMessage {
    WQX_HWND window = WQX_NO_WINDOW;
    std::uint32_t message = 0;
    std::uintptr_t wparam = 0;
    std::intptr_t lparam = 0;
};

class MessageCapture {
public:
    using Handler = std::function<void(const PostedMessage&)>;

    // `on_pump` receives what waits when the library pumps (null: it stays for take()).
    explicit MessageCapture(Handler on_pump = nullptr);
    ~MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    // The window the library posts this capture's messages to.
    WQX_HWND window() const { return window_; }

    // Removes and returns every waiting message, oldest first.
    std::vector<PostedMessage> take();
    // Which posted messages end a wait_and_take(): those the filter picks; none when null.
    using WakeFilter = bool (*)(const PostedMessage&);
    static bool every_message(const PostedMessage&) { return true; }

    // The same, waiting first until wake() is called, `limit` has passed or a message
    // that `wakes` picks is posted. A caller that draws nothing per progress message
    // leaves those out, so a worker posting its progress does not wake it each time.
    std::vector<PostedMessage> wait_and_take(std::chrono::milliseconds limit, WakeFilter wakes = &every_message);
    // Ends the current or next wait_and_take() at once: the worker whose messages this
    // command follows has ended.
    void wake();

    // What the library posted to this capture's window; true when it is kept.
    bool post(const PostedMessage& m);
    // Hands what waits to the handler (the library pumps this capture's thread).
    void pump();
    bool pumps() const { return on_pump_ != nullptr; }

private:
    const WQX_HWND window_;
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<PostedMessage> queue_;
    bool woken_ = false;                 // by wake() or by a message the waiter's filter picked
    WakeFilter waiter_wakes_ = nullptr;  // the filter of the wait in progress
    Handler on_pump_;
};

}  // namespace wqx::cli
