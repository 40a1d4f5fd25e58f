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

constexpr auto kNever = std::chrono::hours(1);

void post_three(WQX_HWND window) {
    for (std::uint32_t m = 1; m <= 3; ++m) host::current().messages().post(window, m, 0, 0);
}

std::vector<std::uint32_t> numbers(const std::vector<PostedMessage>& messages) {
    std::vector<std::uint32_t> out;
    for (const auto& m : messages) out.push_back(m.message);
    return out;
}

TEST(MessageCaptureTest, AWakeBeforeTheWaitEndsItAtOnce) {
    MessageCapture capture;
    post_three(capture.window());
    capture.wake();
    EXPECT_EQ(numbers(capture.wait_and_take(kNever, nullptr)), (std::vector<std::uint32_t>{1, 2, 3}));
}

TEST(MessageCaptureTest, AMessageEndsTheWaitWhenAskedFor) {
    MessageCapture capture;
    std::thread worker([&] { host::current().messages().post(capture.window(), 7, 0, 0); });
    std::vector<PostedMessage> got;
    while (got.empty()) got = capture.wait_and_take(kNever);
    worker.join();
    EXPECT_EQ(numbers(got), std::vector<std::uint32_t>{7});
}

// Without a bar the progress messages pile up until the worker ends.
TEST(MessageCaptureTest, WithoutAFilterOnlyTheEndWakes) {
    MessageCapture capture;
    std::thread worker([&] {
        post_three(capture.window());
        capture.wake();
    });
    const auto got = capture.wait_and_take(kNever, nullptr);
    worker.join();
    EXPECT_EQ(numbers(got), (std::vector<std::uint32_t>{1, 2, 3}));
}

// A filter picks the messages that end the wait: the others pile up before them.
TEST(MessageCaptureTest, AFilterPicksTheMessagesThatWake) {
    MessageCapture capture;
    std::thread worker(post_three, capture.window());
    const auto got = capture.wait_and_take(kNever, [](const PostedMessage& m) { return m.message == 3; });
    worker.join();
    EXPECT_EQ(numbers(got), (std::vector<std::uint32_t>{1, 2, 3}));
}

}  // namespace
}  // namespace wqx::cli

namespace wqx::cli {
namespace {

// Commands running at once on several threads (a recipe's units) each have a capture:
// a message reaches only its window's, a pump only the pumping thread's.
TEST(MessageCaptureTest, CapturesAtOnceEachReceiveTheirOwnMessages) {
    std::vector<std::uint32_t> pumped_first, pumped_second;
    MessageCapture first([&](const PostedMessage& m) { pumped_first.push_back(m.message); });
    ASSERT_NE(first.window(), WQX_NO_WINDOW);
    std::thread other([&] {
        MessageCapture second([&](const PostedMessage& m) { pumped_second.push_back(m.message); });
        EXPECT_NE(second.window(), first.window());
        host::current().messages().post(second.window(), 9, 0, 0);
        host::current().messages().post(first.window(), 4, 0, 0);
        host::current().messages().pump();
    });
    other.join();
    EXPECT_EQ(pumped_second, std::vector<std::uint32_t>{9});
    EXPECT_TRUE(pumped_first.empty());
    host::current().messages().pump();
    EXPECT_EQ(pumped_first, std::vector<std::uint32_t>{4});
    EXPECT_FALSE(host::current().messages().post(WQX_NO_WINDOW, 1, 0, 0));
}

}  // namespace
}  // namespace wqx::cli
