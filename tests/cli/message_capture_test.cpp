// A command's wait for its worker: woken by the worker's end, and by its messages only
// when the command asked for them. The limits are far beyond any test's run, so a wait
// that is not woken shows as a test that never ends.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "commands/message_capture.h"
#include "host/host.h"

namespace wqx::cli {
namespace {

constexpr WQX_HWND kWindow = 1;
constexpr auto kNever = std::chrono::hours(1);

void post_three() {
    for (std::uint32_t m = 1; m <= 3; ++m) host::current().messages().post(kWindow, m, 0, 0);
}

std::vector<std::uint32_t> numbers(const std::vector<PostedMessage>& messages) {
    std::vector<std::uint32_t> out;
    for (const auto& m : messages) out.push_back(m.message);
    return out;
}

TEST(MessageCaptureTest, AWakeBeforeTheWaitEndsItAtOnce) {
    MessageCapture capture;
    post_three();
    capture.wake();
    EXPECT_EQ(numbers(capture.wait_and_take(kNever, nullptr)), (std::vector<std::uint32_t>{1, 2, 3}));
}

TEST(MessageCaptureTest, AMessageEndsTheWaitWhenAskedFor) {
    MessageCapture capture;
    std::thread worker([] { host::current().messages().post(kWindow, 7, 0, 0); });
    std::vector<PostedMessage> got;
    while (got.empty()) got = capture.wait_and_take(kNever);
    worker.join();
    EXPECT_EQ(numbers(got), std::vector<std::uint32_t>{7});
}

// Without a bar the progress messages pile up until the worker ends.
TEST(MessageCaptureTest, WithoutAFilterOnlyTheEndWakes) {
    MessageCapture capture;
    std::thread worker([&] {
        post_three();
        capture.wake();
    });
    const auto got = capture.wait_and_take(kNever, nullptr);
    worker.join();
    EXPECT_EQ(numbers(got), (std::vector<std::uint32_t>{1, 2, 3}));
}

// A filter picks the messages that end the wait: the others pile up before them.
TEST(MessageCaptureTest, AFilterPicksTheMessagesThatWake) {
    MessageCapture capture;
    std::thread worker(post_three);
    const auto got = capture.wait_and_take(kNever, [](const PostedMessage& m) { return m.message == 3; });
    worker.join();
    EXPECT_EQ(numbers(got), (std::vector<std::uint32_t>{1, 2, 3}));
}

}  // namespace
}  // namespace wqx::cli
