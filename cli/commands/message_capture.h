// A library worker's messages go to a queue of the command's own while it runs
// (WQXSetWindowMessages). The command takes them in order, or a handler receives them
// when the library pumps the calling thread (a mode change does after each progress
// message).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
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

    // Removes and returns every waiting message, oldest first.
    std::vector<PostedMessage> take();

private:
    static int post(void* context, WQX_HWND window, std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam);
    static void pump(void* context);

    std::mutex mutex_;
    std::deque<PostedMessage> queue_;
    Handler on_pump_;
};

}  // namespace wqx::cli
