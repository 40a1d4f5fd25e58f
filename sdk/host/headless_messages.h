// A message queue without windows, for the command-line tool and the tests.
//
// Windows are plain numbers; a handler may be attached to one. Posted messages wait
// in the queue until pump() (on any thread) hands them to their window's handler, or
// until take() removes them for inspection.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "host/host.h"

namespace wqx::host {

struct PostedMessage {
    Window window = 0;
    std::uint32_t message = 0;
    std::uintptr_t wparam = 0;
    std::intptr_t lparam = 0;
};

class HeadlessMessages final : public Messages {
public:
    using Handler = std::function<void(const PostedMessage&)>;

    bool post(Window window, std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) override;
    void pump() override;

    void set_handler(Window window, Handler handler);
    void clear_handler(Window window);
    // Removes and returns every waiting message, oldest first.
    std::vector<PostedMessage> take();
    // Every message ever posted, oldest first (kept until clear_history()).
    std::vector<PostedMessage> history() const;
    void clear_history();

private:
    mutable std::mutex mutex_;
    std::deque<PostedMessage> queue_;
    std::vector<PostedMessage> history_;
    std::map<Window, Handler> handlers_;
};

}  // namespace wqx::host
