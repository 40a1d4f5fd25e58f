/*
 * Lets the library address Qt objects by numeric handle. Its two callbacks forward to the one
 * shared WindowMessages, which looks up the handle and queues an event for the object. A mutex
 * guards the handle map and counter; posting returns before the message is handled.
 */
#include "window_messages.h"

#include <QCoreApplication>
#include <QThread>

#include "wqx/host.h"

namespace wqx::console {

QEvent::Type WindowMessageEvent::EventType() {
    // Registered once: a second registration would yield a different type, and receivers could no
    // longer recognise the event.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

WQX_HWND WindowMessages::Attach(QObject* target) {
    const std::lock_guard lock(mutex_);
    const WQX_HWND window = next_;
    // Detached handles are not reissued (0x10000, 0x10010, ...), so a stale one cannot reach a
    // newer object.
    next_ += 0x10;
    targets_.emplace(window, target);
    return window;
}

void WindowMessages::Detach(WQX_HWND window) {
    const std::lock_guard lock(mutex_);
    targets_.erase(window);
}

bool WindowMessages::post(WQX_HWND window, std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) {
    if (window == WQX_NO_WINDOW || window == ~WQX_HWND{0}) return false;
    // Held while posting: an object detaches before it is destroyed, so it is alive here.
    const std::lock_guard lock(mutex_);
    const auto target = targets_.find(window);
    if (target == targets_.end()) return false;
    QCoreApplication::postEvent(target->second, new WindowMessageEvent(message, wparam, lparam));
    return true;
}

void WindowMessages::pump() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() != app->thread()) return;
    // Runs without the mutex, since handlers may attach, detach or post.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

WindowMessages& window_messages() {
    static WindowMessages messages;
    return messages;
}

namespace {

int PostToWindow(void*, WQX_HWND window, std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) {
    return window_messages().post(window, message, wparam, lparam) ? 1 : 0;
}

void PumpWindows(void*) { window_messages().pump(); }

}  // namespace

LibraryWindowMessages::LibraryWindowMessages() { WQXSetWindowMessages(&PostToWindow, &PumpWindows, nullptr); }

LibraryWindowMessages::~LibraryWindowMessages() { WQXSetWindowMessages(nullptr, nullptr, nullptr); }

}  // namespace wqx::console
