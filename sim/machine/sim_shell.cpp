#include "sim/machine/sim_shell.h"

#include <algorithm>

namespace wqx::sim {

void SimShell::change_notify(std::uint32_t event, std::string_view path) {
    std::lock_guard lock(mutex_);
    notices_.push_back(ShellNotice{event, std::string(path)});
}

void SimShell::broadcast_setting_change() {
    std::lock_guard lock(mutex_);
    ++broadcasts_;
}

std::vector<host::TopWindow> SimShell::top_level_windows() {
    std::lock_guard lock(mutex_);
    return windows_;
}

void SimShell::send_system_command(host::Window window, std::uint32_t command) {
    std::lock_guard lock(mutex_);
    commands_.push_back(SystemCommand{window, command});
    if (command == kCloseCommand) std::erase_if(windows_, [&](const host::TopWindow& w) { return w.window == window; });
}

void SimShell::message_box(std::string_view text, std::string_view) {
    std::lock_guard lock(mutex_);
    message_boxes_.emplace_back(text);
}

std::vector<std::string> SimShell::message_boxes() const {
    std::lock_guard lock(mutex_);
    return message_boxes_;
}

host::Window SimShell::add_window(std::string class_name, std::string title) {
    const host::Window w = handles_.next();
    std::lock_guard lock(mutex_);
    windows_.push_back(host::TopWindow{w, std::move(class_name), std::move(title)});
    return w;
}

std::vector<ShellNotice> SimShell::notices() const {
    std::lock_guard lock(mutex_);
    return notices_;
}

std::uint32_t SimShell::setting_broadcasts() const {
    std::lock_guard lock(mutex_);
    return broadcasts_;
}

std::vector<SystemCommand> SimShell::system_commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

void SimShell::clear_records() {
    std::lock_guard lock(mutex_);
    notices_.clear();
    broadcasts_ = 0;
    commands_.clear();
    message_boxes_.clear();
}

}  // namespace wqx::sim
