// What the reserved-area workers and their blocking forms share: the worker's own copy
// of the caller's parameter block, the messages it posts, the name buffer its end
// messages point to, and the launcher that hands a block over to a new thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "wqx/types.h"

namespace wqx::reserved {

struct Job {
    std::string name;
    std::string host_path;
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
    void* buffer = nullptr;
    host::Window window = 0;
    char letter = 0;
    std::string vendor;
    std::string product;
};

// One file operation: its body on the opened unit, its end messages (0: none) and the
// worker's pause before it opens the device.
struct Operation {
    int (*body)(DiskInfo& dinfo, Job& job);
    std::uint32_t success = 0;
    std::uint32_t failure = 0;
    std::uint32_t delay_ms = 0;
};

// Opens the job's unit with the job's identity filters, runs `op`'s body on it and
// closes it again. Nothing when the unit cannot be opened; a worker has then posted
// WM_TASK_NOT_STARTED.
std::optional<int> RunOnUnit(Job& job, const Operation& op, bool worker);

// An operation's run on a block: the job copied from it and the body's result (none
// when the unit could not be opened).
struct BlockRun {
    Job job;
    std::optional<int> result;
};
// The start every operation on a block shares: the copy of the block and, for a worker,
// its started flag and `op`'s pause; then `op` on the job's unit (RunOnUnit).
BlockRun RunBlock(ThreadDataStruct& block, const Operation& op, bool worker);
// Copies everything a worker reads from `block`. The caller's block is not touched.
Job CopyJob(const ThreadDataStruct& block);
// Sets the block's started flag: from then on the launcher may let the block go.
void MarkStarted(ThreadDataStruct& block);

// Posts to the job's window, when it names one.
void Post(host::Window window, std::uint32_t message, std::uintptr_t wparam = 0);
// Copies `name` into the library-wide 260-byte buffer the end messages point to (the
// next end message overwrites it) and returns the buffer's address as a wParam.
std::uintptr_t SharedName(const std::string& name);

// One listed file: its name as stored and its size.
struct ListedEntry {
    std::string_view name;
    std::uint32_t size = 0;
};
// The list FSListFileEntries and ListZoneFileEntries give: per file its name's length
// (2 bytes) and its size (4 bytes), little-endian, then the name's bytes. Returns the
// bytes of the whole list, written into `out` only when `capacity` holds it all.
int WriteEntries(const std::vector<ListedEntry>& entries, std::uint8_t* out, std::uint32_t capacity);
// The same for the files of a layout (anything with a `name` and a `size`).
template <class Files>
int WriteFileEntries(const Files& files, std::uint8_t* out, std::uint32_t capacity) {
    std::vector<ListedEntry> entries;
    for (const auto& f : files) entries.push_back({f.name, f.size});
    return WriteEntries(entries, out, capacity);
}

// A block for a worker or a blocking form: the name and host path (a text the block
// cannot hold whole stays empty), the drive letter, the library's identity filters
// and the window.
ThreadDataStruct MakeBlock(const char* name, const char* host_path, char letter, host::Window window);

using Worker = int (*)(ThreadDataStruct*);
// Starts `worker` on `block` on a thread of its own, sleeps `delay_ms` (0: none), then
// waits until the worker has set the started flag. 0 when no thread could be started.
int LaunchWorker(ThreadDataStruct& block, Worker worker, std::uint32_t delay_ms);
// Returns once every worker LaunchWorker started has ended.
void WaitForReservedWorkers();
// Whether a worker LaunchWorker started has not ended yet.
bool ReservedWorkersRunning();

}  // namespace wqx::reserved
