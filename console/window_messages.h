// The console's window system, given to the library with WQXSetWindowMessages: window
// handles name Qt objects (the dialog and its pages), a posted message arrives on the
// object's thread as a WindowMessageEvent, and the pump dispatches what is pending for
// the user-interface thread.
#pragma once

#include <QEvent>
#include <QObject>

#include <cstdint>
#include <map>
#include <mutex>

#include "wqx/types.h"

namespace wqx::console {

class WindowMessageEvent final : public QEvent {
public:
    WindowMessageEvent(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam)
        : QEvent(EventType()), message_(message), wparam_(wparam), lparam_(lparam) {}

    static QEvent::Type EventType();

    std::uint32_t message() const { return message_; }
    std::uintptr_t wparam() const { return wparam_; }
    std::intptr_t lparam() const { return lparam_; }

private:
    std::uint32_t message_;
    std::uintptr_t wparam_;
    std::intptr_t lparam_;
};

class WindowMessages final {
public:
    // A new handle for `target`; it names the object until Detach.
    WQX_HWND Attach(QObject* target);
    void Detach(WQX_HWND window);

    // Any thread. False for a handle that names no attached object.
    bool post(WQX_HWND window, std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam);
    // On the user-interface thread: delivers the pending events, repaints and input
    // included. Elsewhere nothing is waiting for the calling thread.
    void pump();

private:
    std::mutex mutex_;
    std::map<WQX_HWND, QObject*> targets_;
    WQX_HWND next_ = 0x10000;
};

// The process's window system.
WindowMessages& window_messages();

// The library's window messages go to window_messages() while the object lives.
class LibraryWindowMessages {
public:
    LibraryWindowMessages();
    ~LibraryWindowMessages();
    LibraryWindowMessages(const LibraryWindowMessages&) = delete;
    LibraryWindowMessages& operator=(const LibraryWindowMessages&) = delete;
};

// The handle of one object, detached when the object goes.
class WindowHandle {
public:
    explicit WindowHandle(QObject* target) : value_(window_messages().Attach(target)) {}
    ~WindowHandle() { window_messages().Detach(value_); }
    WindowHandle(const WindowHandle&) = delete;
    WindowHandle& operator=(const WindowHandle&) = delete;

    WQX_HWND value() const { return value_; }

private:
    WQX_HWND value_;
};

}  // namespace wqx::console
