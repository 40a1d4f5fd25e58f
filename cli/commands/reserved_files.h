// The file commands the two reserved-area layouts share (ls, size, put, get, cat, rm):
// one implementation over a table of what differs between them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "context.h"
#include "wqx/types.h"

namespace wqx::cli::files {

struct Item {
    std::string name;
    std::optional<std::uint32_t> size;  // none where the list gives only names
};

using Worker = int (*)(ThreadDataStruct*);

// A layout's whole listing (FSListFileEntries, ListZoneFileEntries): every file with its
// name's bytes as stored. None when the store cannot be read.
using ListEntries = int (*)(DiskInfo* record, std::uint8_t* list, std::uint32_t capacity);
std::optional<std::vector<Item>> entries(DiskInfo& record, ListEntries list_entries);
// A name as ls shows it: control bytes (NUL included) and the backslash as \xHH, every
// other byte as it is.
std::string printable(const std::string& name);

struct Store {
    const char* what;      // "zone file", "hidden file"
    std::size_t max_name;  // the longest name the layout holds
    const char* cat_unit;  // what --offset and --count count: "sectors" or "bytes"
    // The list; none when the device's list cannot be read.
    std::optional<std::vector<Item>> (*list)(char letter);
    std::uint32_t (*size)(char letter, const std::string& name);
    // `count` units of the file from `offset`, never past its size; none on failure.
    std::optional<std::vector<std::uint8_t>> (*read)(char letter, const std::string& name, std::uint32_t size,
                                                     std::uint32_t offset, std::uint32_t count);
    Worker put;
    Worker get;
    Worker remove;
    std::uint32_t put_ok, get_ok, remove_ok;  // the workers' success messages
};

struct FileArgs {
    std::string letter;
    std::string name;
    std::optional<std::string> put_name;  // put's --name; none: FILE's own name
    std::string file;
    std::string offset;
    std::string count;
    std::string extra;  // the group's own option (--tail, --hex)
};

void letter_option(CLI::App& command, FileArgs& a);
void name_options(CLI::App& command, FileArgs& a);
void put_options(CLI::App& command, FileArgs& a);
void get_options(CLI::App& command, FileArgs& a);
void cat_options(CLI::App& command, FileArgs& a);

void run_ls(Context& ctx, const FileArgs& a, const Store& store);
void run_size(Context& ctx, const FileArgs& a, const Store& store);
void run_put(Context& ctx, const FileArgs& a, const Store& store);
void run_get(Context& ctx, const FileArgs& a, const Store& store);
void run_cat(Context& ctx, const FileArgs& a, const Store& store);
void run_rm(Context& ctx, const FileArgs& a, const Store& store);

// Ends a library call that returned 0: `message` as the command's failure.
[[noreturn]] void fail(Context& ctx, const std::string& message, nlohmann::json doc = nlohmann::json::object());

}  // namespace wqx::cli::files
