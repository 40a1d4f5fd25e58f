#include "reserved/reserved_job.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>

#include "access/access_state.h"
#include "access/device_refusal.h"
#include "access/disk_frame.h"
#include "host/started_flag.h"
#include "host/worker_count.h"
#include "wqx/codes.h"

namespace wqx::reserved {

namespace {

// The bounded length keeps a field without a terminating zero from being read past its end.
template <std::size_t N>
std::string Text(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

// A text the field cannot hold whole stays empty: cut short it could name another file.
template <std::size_t N>
void PutText(char (&field)[N], const char* text) {
    const std::size_t n = text != nullptr ? std::strlen(text) : 0;
    if (n >= N) return;
    if (n != 0) std::memcpy(field, text, n);
    field[n] = 0;
}

char g_name_buffer[WQX_NAME_LENGTH];

host::WorkerCount& workers() {
    static host::WorkerCount w;
    return w;
}

void Enter() { workers().enter(); }
void Leave() { workers().leave(); }

}  // namespace

// The texts become the job's own, but Buffer is copied as a pointer: the memory behind it must
// last until the operation ends.
Job CopyJob(const ThreadDataStruct& block) {
    Job job;
    job.name = Text(block.Name);
    job.host_path = Text(block.HostPath);
    job.size = block.Size;
    job.offset = block.Offset;
    job.buffer = block.Buffer;
    job.window = block.Window;
    job.letter = block.DriveLetter;
    job.vendor = Text(block.VendorFilterCopy);
    job.product = Text(block.ProductFilterCopy);
    return job;
}

void MarkStarted(ThreadDataStruct& block) { host::SetStarted(block.Started); }

void Post(host::Window window, std::uint32_t message, std::uintptr_t wparam) {
    if (host::is_window(window)) host::current().messages().post(window, message, wparam, 0);
}

std::uintptr_t SharedName(const std::string& name) {
    // A longer name is cut to leave room for the terminating zero.
    const std::size_t n = std::min(name.size(), sizeof g_name_buffer - 1);
    std::memcpy(g_name_buffer, name.data(), n);
    g_name_buffer[n] = 0;
    return reinterpret_cast<std::uintptr_t>(g_name_buffer);
}

ThreadDataStruct MakeBlock(const char* name, const char* host_path, char letter, host::Window window) {
    ThreadDataStruct block{};
    PutText(block.Name, name);
    PutText(block.HostPath, host_path);
    block.DriveLetter = letter;
    PutText(block.VendorFilterCopy, access::vendor_filter().c_str());
    PutText(block.ProductFilterCopy, access::product_filter().c_str());
    block.Window = window;
    return block;
}

int LaunchWorker(ThreadDataStruct& block, Worker worker, std::uint32_t delay_ms) {
    block.Started = 0;
    Enter();
    try {
        std::thread([&block, worker, record = access::CurrentRefusalRecord()] {
            access::UseRefusalRecord(record);
            worker(&block);
            Leave();
        }).detach();
    } catch (const std::system_error&) {
        Leave();
        return 0;
    }
    if (delay_ms != 0) host::current().clock().sleep_ms(delay_ms);
    host::WaitStarted(block.Started);
    return 1;
}

void WaitForReservedWorkers() { workers().wait(); }
bool ReservedWorkersRunning() { return workers().running(); }

std::optional<int> RunOnUnit(Job& job, const Operation& op, bool worker) {
    access::DiskFrame frame(job.letter, job.vendor.c_str(), job.product.c_str());
    if (!frame.opened()) {
        if (worker) Post(job.window, WM_TASK_NOT_STARTED);
        return std::nullopt;
    }
    return op.body(frame.record(), job);
}

BlockRun RunBlock(ThreadDataStruct& block, const Operation& op, bool worker) {
    BlockRun run{CopyJob(block), std::nullopt};
    if (worker) {
        MarkStarted(block);
        if (op.delay_ms != 0) host::current().clock().sleep_ms(op.delay_ms);
    }
    run.result = RunOnUnit(run.job, op, worker);
    return run;
}

int WriteEntries(const std::vector<ListedEntry>& entries, std::uint8_t* out, std::uint32_t capacity) {
    constexpr std::size_t kHead = 6;
    std::size_t total = 0;
    for (const ListedEntry& e : entries) total += kHead + e.name.size();
    if (out == nullptr || total > capacity) return static_cast<int>(total);
    for (const ListedEntry& e : entries) {
        const auto length = static_cast<std::uint16_t>(e.name.size());
        const std::uint8_t head[kHead] = {
            static_cast<std::uint8_t>(length),       static_cast<std::uint8_t>(length >> 8),
            static_cast<std::uint8_t>(e.size),       static_cast<std::uint8_t>(e.size >> 8),
            static_cast<std::uint8_t>(e.size >> 16), static_cast<std::uint8_t>(e.size >> 24)};
        out = std::copy(std::begin(head), std::end(head), out);
        out = std::copy(e.name.begin(), e.name.end(), out);
    }
    return static_cast<int>(total);
}

}  // namespace wqx::reserved
