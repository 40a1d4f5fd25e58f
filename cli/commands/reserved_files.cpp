#include "commands/reserved_files.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "commands/device_letter.h"
#include "commands/message_capture.h"
#include "commands/worker_thread.h"
#include "errors.h"
#include "progress.h"
#include "wqx/codes.h"

namespace wqx::cli::files {

namespace {

constexpr std::uint64_t kProgressEnd = 10;
// The worker's end wakes the wait; the limit only bounds a wait nothing ends.
constexpr auto kWaitLimit = std::chrono::seconds(1);
// What one read of `cat` asks for, in the layout's units: 64 KiB.
constexpr std::uint32_t kCatPieceBytes = 65536;
constexpr std::uint32_t kCatPieceSectors = kCatPieceBytes / WQX_SECTOR_SIZE;

enum class Outcome { Success, Failure, NotStarted };

// Runs the worker on a thread of this command's own; its progress messages move the
// bar, its end message gives the outcome.
Outcome run_worker(Context& ctx, ThreadDataStruct& block, Worker worker, std::uint32_t success, const char* label) {
    MessageCapture capture;
    ProgressBar bar = ProgressBar::on_stderr(ctx.out(), label);
    block.Window = capture.window();
    WorkerThread thread(capture, block, worker, WorkerThread::where_for(bar.enabled()));
    std::optional<Outcome> outcome;
    auto drain = [&](const std::vector<PostedMessage>& messages) {
        for (const auto& m : messages) {
            if (m.message == WM_TASK_NOT_STARTED) {
                outcome = Outcome::NotStarted;
            } else if (m.message == WM_TASK_PROGRESS) {
                bar.update(std::min<std::uint64_t>(m.wparam, kProgressEnd), kProgressEnd);
            } else if (m.message == success) {
                outcome = Outcome::Success;
            } else if (m.message >= WM_HIDDEN_READ_SUCCESS && m.message <= WM_HIDDEN_DELETE_FAIL) {
                outcome = Outcome::Failure;
            }
        }
    };
    const MessageCapture::WakeFilter wakes = bar.enabled() ? &MessageCapture::every_message : nullptr;
    while (!thread.finished()) drain(capture.wait_and_take(kWaitLimit, wakes));
    const int result = thread.join();
    drain(capture.take());
    bar.finish();
    if (!outcome) outcome = result != 0 ? Outcome::Success : Outcome::Failure;
    return *outcome;
}

template <std::size_t N>
void put_text(char (&field)[N], const std::string& text, const char* what) {
    // One byte is kept for the terminator: a 16-byte field takes 15 characters, and a text of 16
    // is refused rather than cut.
    if (text.size() >= N)
        throw usage_error(std::string(what) + " is longer than " + std::to_string(N - 1) + " characters");
    std::memcpy(field, text.c_str(), text.size() + 1);
}

std::string name_of(const FileArgs& a, const Store& store) {
    const std::string name = a.put_name ? *a.put_name : std::filesystem::path(a.file).filename().string();
    if (name.empty()) throw usage_error("a " + std::string(store.what) + " needs a name; it is empty");
    if (name.size() > store.max_name) {
        throw usage_error("the name is longer than the " + std::to_string(store.max_name) + " bytes a " + store.what +
                          " can have");
    }
    return name;
}

ThreadDataStruct block_for(char letter, const std::string& name, const std::string& path) {
    // Zeroed first, so fields not set here start as zero; Window is filled in later by run_worker.
    ThreadDataStruct block{};
    put_text(block.Name, name, "the name");
    put_text(block.HostPath, path, "the file's path");
    block.DriveLetter = letter;
    return block;
}

// Runs a worker and ends the command with its outcome.
void transfer(Context& ctx, ThreadDataStruct& block, Worker worker, std::uint32_t success, const char* label,
              nlohmann::json doc, const std::string& done, const std::string& failure) {
    const Outcome outcome = run_worker(ctx, block, worker, success, label);
    if (outcome == Outcome::NotStarted) {
        // Thrown before any document is printed, unlike a failed transfer, which goes through fail
        // and prints one.
        throw not_found("no unit of the controller at drive " + std::string(1, block.DriveLetter) + ":");
    }
    const bool ok = outcome == Outcome::Success;
    doc["ok"] = ok;
    // fail does not return, so the lines below run on success only.
    if (!ok) fail(ctx, failure, doc);
    ctx.out().document(doc);
    ctx.out().line(done);
}

// The result points into items and is valid only while that vector lives unchanged; null when no
// name matches exactly. With duplicate names the first wins.
const Item* find(const std::vector<Item>& items, const std::string& name) {
    const auto it = std::find_if(items.begin(), items.end(), [&](const Item& i) { return i.name == name; });
    return it != items.end() ? &*it : nullptr;
}

std::vector<Item> listed(Context& ctx, char letter, const Store& store) {
    std::optional<std::vector<Item>> items = store.list(letter);
    if (!items) fail(ctx, "cannot read the " + std::string(store.what) + " list");
    return *items;
}

// The file must be in the list; its size.
std::uint32_t existing_size(Context& ctx, char letter, const std::string& name, const Store& store) {
    // Kept in a local variable because item points into it until the return.
    const std::vector<Item> items = listed(ctx, letter, store);
    const Item* item = find(items, name);
    if (item == nullptr) fail(ctx, "no " + std::string(store.what) + " " + name, {{"name", name}});
    // Uses the size from the list when there is one and makes the extra store call only for lists
    // that give names alone.
    return item->size ? *item->size : store.size(letter, name);
}

}  // namespace

// Overwrites any "ok" already in doc, so callers pass only the fields that describe the failure.
// Output comes before the throw, since nothing after it runs.
void fail(Context& ctx, const std::string& message, nlohmann::json doc) {
    doc["ok"] = false;
    ctx.out().document(doc);
    ctx.out().line(message);
    throw reported_failure(message);
}

void letter_option(CLI::App& command, FileArgs& a) {
    // The option keeps a reference to a.letter, so the FileArgs must outlive the parsing of the
    // command line.
    command.add_option("LETTER", a.letter, "drive letter of one of the device's units")->required();
}

void name_options(CLI::App& command, FileArgs& a) {
    letter_option(command, a);
    command.add_option("NAME", a.name, "the file's name on the device")->required();
}

void put_options(CLI::App& command, FileArgs& a) {
    letter_option(command, a);
    command.add_option("FILE", a.file, "the host file to store")->required();
    command.add_option("--name", a.put_name, "the name on the device (default: the file's name)");
}

void get_options(CLI::App& command, FileArgs& a) {
    // Positional arguments are filled in the order they are added, which makes the command line
    // LETTER NAME FILE.
    name_options(command, a);
    command.add_option("FILE", a.file, "the host file to write")->required();
}

void cat_options(CLI::App& command, FileArgs& a) {
    name_options(command, a);
    // Both stay text until run_cat parses them, so an empty string can mean the option was not
    // given.
    command.add_option("--offset", a.offset, "where to start in the file");
    command.add_option("--count", a.count, "how much to print (default: to the end)");
}

std::optional<std::vector<Item>> entries(DiskInfo& record, ListEntries list_entries) {
    const int n = list_entries(&record, nullptr, 0);
    if (n < 0) return std::nullopt;
    std::vector<std::uint8_t> list(static_cast<std::size_t>(n));
    if (list_entries(&record, list.data(), static_cast<std::uint32_t>(list.size())) != n) return std::nullopt;
    std::vector<Item> items;
    for (std::size_t at = 0; at + 6 <= list.size();) {
        const std::size_t length = list[at] | std::size_t{list[at + 1]} << 8;
        const std::uint32_t size = list[at + 2] | std::uint32_t{list[at + 3]} << 8 |
                                   std::uint32_t{list[at + 4]} << 16 | std::uint32_t{list[at + 5]} << 24;
        at += 6;
        if (at + length > list.size()) return std::nullopt;
        items.push_back({std::string(list.begin() + static_cast<std::ptrdiff_t>(at),
                                     list.begin() + static_cast<std::ptrdiff_t>(at + length)),
                         size});
        at += length;
    }
    return items;
}

std::string printable(const std::string& name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b != 0x7F && b != '\\') {
            out += c;
            continue;
        }
        out += "\\x";
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    }
    return out;
}

void run_ls(Context& ctx, const FileArgs& a, const Store& store) {
    const std::vector<Item> items = listed(ctx, unit_letter(a.letter), store);
    nlohmann::json files = nlohmann::json::array();
    for (const Item& i : items) {
        const std::string name = printable(i.name);
        nlohmann::json f{{"name", name}};
        if (i.size) f["size"] = *i.size;
        files.push_back(f);
        ctx.out().line(i.size ? name + "\t" + std::to_string(*i.size) : name);
    }
    ctx.out().document({{"ok", true}, {"files", files}});
}

void run_size(Context& ctx, const FileArgs& a, const Store& store) {
    const char letter = unit_letter(a.letter);
    const std::uint32_t size = existing_size(ctx, letter, a.name, store);
    ctx.out().document({{"ok", true}, {"name", a.name}, {"size", size}});
    ctx.out().line(std::to_string(size));
}

void run_put(Context& ctx, const FileArgs& a, const Store& store) {
    const char letter = unit_letter(a.letter);
    if (!std::filesystem::is_regular_file(a.file)) throw usage_error("no file " + a.file);
    const std::string name = name_of(a, store);
    // Letter, host file, name and path lengths are all checked by this point, before the worker
    // starts.
    ThreadDataStruct block = block_for(letter, name, a.file);
    const auto bytes = std::filesystem::file_size(a.file);
    transfer(ctx, block, store.put, store.put_ok, "put", {{"name", name}, {"file", a.file}, {"size", bytes}},
             "stored " + a.file + " as " + name, "cannot store " + a.file + " as " + name);
}

void run_get(Context& ctx, const FileArgs& a, const Store& store) {
    ctx.check_output(a.file);
    const char letter = unit_letter(a.letter);
    ThreadDataStruct block = block_for(letter, a.name, a.file);
    transfer(ctx, block, store.get, store.get_ok, "get", {{"name", a.name}, {"file", a.file}},
             "wrote " + a.name + " to " + a.file, "cannot read " + a.name);
}

void run_rm(Context& ctx, const FileArgs& a, const Store& store) {
    const char letter = unit_letter(a.letter);
    ThreadDataStruct block = block_for(letter, a.name, "");
    transfer(ctx, block, store.remove, store.remove_ok, "rm", {{"name", a.name}}, "removed " + a.name,
             "cannot remove " + a.name);
}

void run_cat(Context& ctx, const FileArgs& a, const Store& store) {
    const char letter = unit_letter(a.letter);
    const std::uint32_t size = existing_size(ctx, letter, a.name, store);
    const std::uint32_t offset = a.offset.empty() ? 0 : parse_sectors(a.offset, "offset");
    const std::uint32_t count = a.count.empty() ? UINT32_MAX : parse_sectors(a.count, "count");
    // One transfer's worth at a time: what a record claims never decides what is held.
    const bool in_bytes = std::string_view(store.cat_unit) == "bytes";
    const std::uint64_t length = in_bytes ? size : (std::uint64_t{size} + WQX_SECTOR_SIZE - 1) / WQX_SECTOR_SIZE;
    if (offset > length) {
        fail(ctx,
             "--offset " + std::to_string(offset) + " is past the end of " + a.name + " (" + std::to_string(length) +
                 " " + store.cat_unit + ")",
             {{"name", a.name}});
    }
    const std::uint32_t piece = in_bytes ? kCatPieceBytes : kCatPieceSectors;
    const std::uint64_t end = std::uint64_t{offset} + count;
    std::vector<std::uint8_t> document_bytes;
    for (std::uint64_t at = offset; at < end; at += piece) {
        const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(piece, end - at));
        const std::optional<std::vector<std::uint8_t>> bytes =
            store.read(letter, a.name, size, static_cast<std::uint32_t>(at), n);
        if (!bytes) fail(ctx, "cannot read " + a.name + " (the device refused, or its store is damaged)", {{"name", a.name}});
        if (bytes->empty()) break;  // the file's end
        if (ctx.out().json()) {
            document_bytes.insert(document_bytes.end(), bytes->begin(), bytes->end());
        } else {
            ctx.out().stream().write(reinterpret_cast<const char*>(bytes->data()),
                                     static_cast<std::streamsize>(bytes->size()));
        }
    }
    ctx.out().stream().flush();
    ctx.out().document(
        {{"ok", true}, {"name", a.name}, {"bytes", document_bytes.size()}, {"hex", hex_text(document_bytes)}});
}

}  // namespace wqx::cli::files
