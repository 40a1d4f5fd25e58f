// Shell facet of the simulated machine: change notices and setting broadcasts are
// recorded; the top-level windows are a list tests add to (Explorer windows have the
// classes "CabinetWClass" and "ExploreWClass"); the close command removes a window.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "sim/machine/host_context.h"

namespace wqx::sim {

struct ShellNotice {
    std::uint32_t event = 0;
    std::string path;
    bool operator==(const ShellNotice&) const = default;
};

struct SystemCommand {
    host::Window window = 0;
    std::uint32_t command = 0;
    bool operator==(const SystemCommand&) const = default;
};

class SimShell final : public host::Shell {
public:
    static constexpr std::uint32_t kCloseCommand = 0xF060;

    explicit SimShell(HandleSource& handles) : handles_(handles) {}

    void change_notify(std::uint32_t event, std::string_view path) override;
    void broadcast_setting_change() override;
    std::vector<host::TopWindow> top_level_windows() override;
    void send_system_command(host::Window window, std::uint32_t command) override;
    void message_box(std::string_view text, std::string_view caption) override;

    // For tests.
    host::Window add_window(std::string class_name, std::string title = {});
    std::vector<ShellNotice> notices() const;
    std::uint32_t setting_broadcasts() const;
    std::vector<SystemCommand> system_commands() const;
    // The texts of the message boxes shown, oldest first.
    std::vector<std::string> message_boxes() const;
    void clear_records();

private:
    HandleSource& handles_;
    mutable std::mutex mutex_;
    std::vector<ShellNotice> notices_;
    std::uint32_t broadcasts_ = 0;
    std::vector<host::TopWindow> windows_;
    std::vector<SystemCommand> commands_;
    std::vector<std::string> message_boxes_;
};

}  // namespace wqx::sim
