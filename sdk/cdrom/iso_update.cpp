// The CD-ROM image update: the worker, its blocking form and the launcher.
#include <algorithm>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include "access/access_state.h"
#include "access/device_refusal.h"
#include "access/discovery.h"
#include "access/transport.h"
#include "access/volume_lock.h"
#include "cdrom/image_file.h"
#include "cdrom/iso_pieces.h"
#include "cdrom/iso_workers.h"
#include "host/host.h"
#include "host/started_flag.h"
#include "wqx/cdrom.h"
#include "wqx/codes.h"

namespace wqx::cdrom {

namespace {

// The launcher keeps its block alive this long before it waits for the worker's copy.
constexpr std::uint32_t kHandOverMs = 150;

// What a worker keeps of the caller's block.
struct IsoJob {
    std::string path;
    char letter = 0;
    std::string vendor;
    std::string product;
    host::Window window = 0;
};

template <std::size_t N>
std::string Text(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

template <std::size_t N>
void PutText(char (&field)[N], const std::string& text) {
    const std::size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    field[n] = 0;
}

IsoJob CopyJob(const ThreadDataStruct& block) {
    return IsoJob{Text(block.HostPath), block.DriveLetter, Text(block.VendorFilterCopy), Text(block.ProductFilterCopy),
                  block.Window};
}

void Post(host::Window window, std::uint32_t message, std::uintptr_t wparam) {
    if (host::is_window(window)) host::current().messages().post(window, message, wparam, 0);
}

// Steps through the image piece by piece; false at the first piece that cannot be read
// or that the device refuses. A file that cannot be opened is one piece that fails.
bool WriteImage(const DiskInfo& dinfo, const IsoJob& job) {
    ImageFile file(job.path);
    const std::uint64_t size = file.size();
    const std::uint64_t pieces = file.is_open() ? IsoPieceCount(size) : 1;
    for (std::uint64_t k = 0; k < pieces; ++k) {
        Post(job.window, WM_TASK_PROGRESS, IsoProgress(k, pieces));
        const auto piece = IsoPieceAt(size, k);
        // The last block is completed with zeros, never with the previous piece's bytes.
        const auto data = piece ? file.next(piece->file_bytes, piece->send_bytes) : std::nullopt;
        if (!data) return false;
        const auto blocks = static_cast<std::uint16_t>(piece->send_bytes / kIsoBlockBytes);
        const CommandBlock cb = Write10Command(piece->first_block, blocks);
        if (access::SCSICommandProcess(dinfo, access::kModeDataOut, cb, *data) == 0) return false;
    }
    return true;
}

void PostCompletion(host::Window window, bool ok) {
    Post(window, ok ? WM_ISO_UPDATE_SUCCESS : WM_ISO_UPDATE_FAIL, 0);
    Post(window, WM_TASK_PROGRESS, 0);
    Post(window, WM_TASK_PROGRESS, 100);
}

// The worker (started flag, not-started and completion messages) or its blocking form.
enum class Form { Worker, Blocking };

int RunUpdate(ThreadDataStruct& block, Form form) {
    const IsoJob job = CopyJob(block);
    if (form == Form::Worker) host::SetStarted(block.Started);

    DiskInfo dinfo = access::EmptyDiskInfo();
    if (access::OpenSpecificWQXDisk(dinfo, job.letter, job.vendor.c_str(), job.product.c_str()) == 0) {
        if (form == Form::Worker) Post(job.window, WM_TASK_NOT_STARTED, 0);
        return 0;
    }
    access::LockWQXDisk(dinfo, 1);
    const bool ok = WriteImage(dinfo, job);
    if (form == Form::Worker) PostCompletion(job.window, ok);
    access::UnLockWQXDisk(dinfo, 1);
    access::CloseWQXDisk(dinfo);
    return ok ? 1 : 0;
}

ThreadDataStruct MakeBlock(const char* image_path, char letter, host::Window window) {
    ThreadDataStruct block{};
    // A path the block cannot hold whole stays empty: cut short it could name another file.
    const std::string path = image_path != nullptr ? image_path : "";
    if (path.size() < sizeof block.HostPath) PutText(block.HostPath, path);
    block.DriveLetter = letter;
    PutText(block.VendorFilterCopy, access::vendor_filter());
    PutText(block.ProductFilterCopy, access::product_filter());
    block.Window = window;
    block.Started = 0;
    return block;
}

// Starts the worker on `block` and returns once it holds its copy.
int LaunchWorker(ThreadDataStruct& block) {
    EnterIsoWorker();
    try {
        std::thread([&block, record = access::CurrentRefusalRecord()] {
            access::UseRefusalRecord(record);
            UpdateISOThread(&block);
            LeaveIsoWorker();
        }).detach();
    } catch (const std::system_error&) {
        LeaveIsoWorker();
        return 0;
    }
    host::current().clock().sleep_ms(kHandOverMs);
    host::WaitStarted(block.Started);
    return 1;
}

}  // namespace

}  // namespace wqx::cdrom

extern "C" {

int UpdateISOThread(ThreadDataStruct* block) {
    return block != nullptr ? wqx::cdrom::RunUpdate(*block, wqx::cdrom::Form::Worker) : 0;
}

int UpdateISOProcess(ThreadDataStruct* block) {
    return block != nullptr ? wqx::cdrom::RunUpdate(*block, wqx::cdrom::Form::Blocking) : 0;
}

int UpdateISO(const char* image_path, int sync, char letter, WQX_HWND window) {
    ThreadDataStruct block = wqx::cdrom::MakeBlock(image_path, letter, window);
    if (sync != 0) return UpdateISOProcess(&block);
    return wqx::cdrom::LaunchWorker(block);
}

int UpdateISOSync(const char* image_path, char letter) { return UpdateISO(image_path, 1, letter, WQX_NO_WINDOW); }

}  // extern "C"
