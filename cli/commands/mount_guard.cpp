#include "commands/mount_guard.h"

#include <cstdint>
#include <string>
#include <vector>

#include "errors.h"
#include "wqx/host.h"

namespace wqx::cli {

namespace {

// Where this machine has the units of the letter's device mounted. The list is asked
// for again when a mount came between the size and the list.
std::vector<std::string> device_mounts(char letter) {
    std::vector<char> list;
    std::uint32_t bytes = GetDeviceMountPoints(letter, nullptr, 0);
    while (bytes > list.size()) {
        list.resize(bytes);
        bytes = GetDeviceMountPoints(letter, list.data(), static_cast<std::uint32_t>(list.size()));
    }
    list.resize(bytes);
    std::vector<std::string> points;
    for (std::size_t at = 0; at < list.size(); at += points.back().size() + 1) points.emplace_back(list.data() + at);
    return points;
}

}  // namespace

void require_unmounted(Context& ctx, char letter) {
    if (!ctx.options().bench.empty()) return;
    settle_mounts(ctx, letter, device_mounts(letter), [](char l) {
        char reason[1024] = {};
        return UnmountDevice(l, reason, sizeof reason) != 0 ? std::string() : std::string(reason);
    });
}

void settle_mounts(Context& ctx, char letter, const std::vector<std::string>& points, const Unmounter& unmount) {
    if (points.empty()) return;
    if (!ctx.options().unmount)
        throw failed("a unit of the device on " + std::string(1, letter) + ": is mounted on " + points.front() +
                     ": unmount it first, or give --unmount");
    const std::string refusal = unmount(letter);
    if (!refusal.empty()) throw failed(refusal);
    for (const std::string& point : points) ctx.out().note("unmounted " + point);
}

}  // namespace wqx::cli
