// A library worker's messages go to a queue of the command's own while it runs.
#pragma once

#include "host/headless_messages.h"
#include "host/host.h"

namespace wqx::cli {

class MessageCapture {
public:
    explicit MessageCapture(host::Host& host) : host_(host) { host_.set_messages(&queue_); }
    ~MessageCapture() { host_.set_messages(nullptr); }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    host::HeadlessMessages& queue() { return queue_; }

private:
    host::Host& host_;
    host::HeadlessMessages queue_;
};

}  // namespace wqx::cli
