// The CD-ROM image update: the library's worker writes the image on a thread of the
// command's own, its messages drive the progress bar and give the outcome. The command
// holds the worker's block until the thread ends, so it has no hand-over to sit out
// (the library's launcher, for a window that returns to its loop, pauses for one).
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "command.h"
#include "commands/device_letter.h"
#include "commands/disc_image.h"
#include "commands/groups.h"
#include "commands/message_capture.h"
#include "commands/mount_guard.h"
#include "commands/worker_thread.h"
#include "errors.h"
#include "progress.h"
#include "wqx/access.h"
#include "wqx/cdrom.h"
#include "wqx/codes.h"
#include "wqx/host.h"

namespace wqx::cli {

namespace {

constexpr char kSuccess[] = "Update ISO success, please re-plug device";
constexpr char kFailure[] = "Update ISO Fail, Please try again";
// A message or the worker's end wakes the wait; this bounds a wait nothing ends.
constexpr auto kWaitLimit = std::chrono::milliseconds(20);

struct IsoArgs {
    std::string letter;
    std::string file;
    bool force = false;
};

void iso_options(CLI::App& command, IsoArgs& a) {
    command.add_option("LETTER", a.letter, "drive letter of the device's CD-ROM unit")->required();
    command.add_option("FILE", a.file, "the image file: an ISO 9660 or UDF image")->required();
    command.add_flag("--force", a.force, "write FILE even when it is no ISO 9660 or UDF image");
}

enum class Outcome { Success, Failure, NotStarted };

// The messages that end the follow; the progress between them matters only to a bar.
bool ends_follow(const PostedMessage& m) { return m.message != WM_TASK_PROGRESS || m.wparam == 100; }

// Follows the worker until its last message: the outcome and the bar's final move to
// 100, or "not started". None when the worker ended without them. A success fills the
// bar: the worker's last percentage before it is short of the end.
std::optional<Outcome> follow(MessageCapture& queue, const WorkerThread& worker, ProgressBar& bar) {
    const MessageCapture::WakeFilter wakes = bar.enabled() ? &MessageCapture::every_message : &ends_follow;
    std::optional<Outcome> outcome;
    for (;;) {
        const bool running = !worker.finished();
        for (const auto& m : queue.wait_and_take(kWaitLimit, wakes)) {
            if (m.message == WM_TASK_NOT_STARTED) return Outcome::NotStarted;
            if (m.message == WM_ISO_UPDATE_SUCCESS) {
                outcome = Outcome::Success;
                bar.update(100, 100);
            }
            if (m.message == WM_ISO_UPDATE_FAIL) outcome = Outcome::Failure;
            if (m.message != WM_TASK_PROGRESS) continue;
            if (outcome && m.wparam == 100) return outcome;
            if (!outcome) bar.update(m.wparam, 100);
        }
        if (!running) return outcome;
    }
}

// The image goes to the CD-ROM unit only: written to a disk unit, it would overwrite
// the unit's first sectors.
void require_cdrom_unit(char letter) {
    char cdroms[26] = {};
    // The buffer has one place for each letter A to Z. A negative result is treated as an empty
    // list, so no drive passes the check.
    const int n = ListCdromDrives(cdroms);
    if (std::string_view(cdroms, static_cast<std::size_t>(n < 0 ? 0 : n)).find(letter) != std::string_view::npos)
        return;
    throw usage_error("drive " + std::string(1, letter) + ": is not a CD-ROM unit of the controller; " +
                      "`wqxtool list` shows each unit's type");
}

void run_iso(Context& ctx, const IsoArgs& a) {
    const char letter = unit_letter(a.letter);
    require_unmounted(ctx, letter);
    require_cdrom_unit(letter);
    if (!std::filesystem::is_regular_file(a.file)) throw usage_error("no image file " + a.file);
    if (!a.force && !is_disc_image(a.file)) {
        throw usage_error(a.file + " is no ISO 9660 or UDF image (no volume descriptor from byte 32768 on); " +
                          "--force writes it anyway");
    }
    if (a.file.size() >= WQX_NAME_LENGTH) {
        throw usage_error("the image path is longer than " + std::to_string(WQX_NAME_LENGTH - 1) + " characters");
    }
    std::optional<Outcome> outcome;
    {
        ThreadDataStruct block{};
        std::memcpy(block.HostPath, a.file.c_str(), a.file.size() + 1);
        block.DriveLetter = letter;
        MessageCapture capture;
        block.Window = capture.window();
        ProgressBar bar = ProgressBar::on_stderr(ctx.out(), "iso");
        WorkerThread worker(capture, block, UpdateISOThread, WorkerThread::where_for(bar.enabled()));
        outcome = follow(capture, worker, bar);
        worker.join();  // the device is released once the worker has returned
    }
    if (outcome == Outcome::NotStarted) {
        throw not_found("no unit of the controller at drive " + std::string(1, letter) + ":");
    }
    const bool ok = outcome == Outcome::Success;
    const std::string message = ok ? kSuccess : kFailure;
    ctx.out().document({{"ok", ok}, {"code", ok ? 1 : 0}, {"message", message}});
    ctx.out().line(message);
    if (!ok) throw reported_failure(message);
}

constexpr CommandEntry<IsoArgs> kCdromCommands[] = {
    {"iso", "write an image file into the CD-ROM unit; prints the outcome", Needs::Devices, iso_options, run_iso},
};

}  // namespace

void add_cdrom_group(Registrar& registrar) { add_commands(registrar, registrar.app(), kCdromCommands); }

}  // namespace wqx::cli
