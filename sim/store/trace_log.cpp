#include "sim/store/trace_log.h"

#include "sim/store/store.h"
#include "sim/store/temp_file.h"

namespace wqx::sim {

namespace {

void append_lines(const fs::path& file, std::vector<std::string>& lines) {
    const auto bytes = read_file(file);
    if (!bytes) return;
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    for (std::size_t pos = 0, end; (end = text.find('\n', pos)) != std::string_view::npos; pos = end + 1)
        lines.emplace_back(text.substr(pos, end - pos));
}

// Others may hold the trace open to append: the name must be free for the next segment.
fs::path aside_of(const fs::path& file) { return temp_path_for(file); }

void remove_if_present(const fs::path& file) {
    if (!remove_file(file, [&] { return aside_of(file); }) && last_error() != FsError::NotFound)
        throw_system_error(file, "cannot clear the trace");
}

}  // namespace

TraceLog::TraceLog(fs::path file) : file_(std::move(file)), older_(file_.string() + ".1") {}

void TraceLog::open_writer() {
    FileInfo info;
    check_path_ = false;
    if (file_handle_ && path_info(file_, info) && info.id == id_) return;
    end_known_ = false;
    // Readable too: the check for a torn tail reads its last byte.
    file_handle_ = open_file(file_, OpenMode::AppendCreate);
    if (!file_handle_) throw_system_error(file_, "cannot open the trace");
    if (!file_info(file_handle_, info)) throw_system_error(file_, "cannot stat the trace");
    id_ = info.id;
}

bool TraceLog::ends_with_line_break(std::uint64_t size) const {
    if (size == 0 || (end_known_ && size == end_)) return true;
    std::uint8_t last = 0;
    return read_once_at(file_handle_, std::span(&last, 1), size - 1) != 1 || last == '\n';
}

std::uint64_t TraceLog::end_of_file() const {
    std::uint64_t end = 0;
    if (!end_offset(file_handle_, end)) throw_system_error(file_, "cannot find the end of the trace");
    return end;
}

std::uint64_t TraceLog::append(std::string_view line, std::uint64_t number) {
    if (line.find('\n') != std::string_view::npos) throw StoreError(file_, "a trace line cannot hold a line break");
    if (!file_handle_ || check_path_) open_writer();
    const bool sole_writer = end_known_ && number != 0 && number == last_number_ + 1;
    const std::uint64_t size = sole_writer ? end_ : end_of_file();

    entry_.clear();
    if (!ends_with_line_break(size)) entry_.push_back('\n');
    entry_.append(line).push_back('\n');
    if (!sim::append(file_handle_, {reinterpret_cast<const std::uint8_t*>(entry_.data()), entry_.size()})) {
        end_known_ = false;
        throw_system_error(file_, "cannot append to the trace");
    }
    end_ = size + entry_.size();
    end_known_ = true;
    last_number_ = number;
    return end_;
}

std::vector<std::string> TraceLog::read() const {
    std::vector<std::string> lines;
    append_lines(older_, lines);
    append_lines(file_, lines);
    return lines;
}

void TraceLog::clear() {
    file_handle_.reset();
    remove_if_present(file_);
    remove_if_present(older_);
}

void TraceLog::rotate() {
    file_handle_.reset();
    if (!move_over(file_, older_, [&] { return aside_of(older_); }) && last_error() != FsError::NotFound)
        throw_system_error(file_, "cannot rotate the trace");
}

}  // namespace wqx::sim
