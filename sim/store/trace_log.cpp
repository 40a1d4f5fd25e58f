#include "sim/store/trace_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "sim/store/posix_io.h"

namespace wqx::sim {

namespace {

std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

TraceLog::TraceLog(fs::path file) : file_(std::move(file)) {}

std::uint64_t TraceLog::open_writer() {
    struct stat st {};
    if (fd_ && ::stat(file_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_)
        return static_cast<std::uint64_t>(st.st_size);
    fd_ = open_fd(file_, O_WRONLY | O_APPEND | O_CREAT);
    if (!fd_) throw_errno(file_, "cannot open the trace");
    if (::fstat(fd_.get(), &st) != 0) throw_errno(file_, "cannot stat the trace");
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    return static_cast<std::uint64_t>(st.st_size);
}

std::uint64_t TraceLog::append(std::string_view line) {
    if (line.find('\n') != std::string_view::npos)
        throw StoreError(file_, "a trace line cannot hold a line break");
    std::string entry;
    entry.reserve(line.size() + 1);
    entry.append(line).push_back('\n');
    const std::uint64_t before = open_writer();
    if (!append_all(fd_.get(), {reinterpret_cast<const std::uint8_t*>(entry.data()), entry.size()}))
        throw_errno(file_, "cannot append to the trace");
    return before + entry.size();
}

std::vector<std::string> TraceLog::read() const {
    const auto bytes = read_file(file_);
    std::vector<std::string> lines;
    if (!bytes) return lines;
    const std::string_view text = as_text(*bytes);
    for (std::size_t pos = 0, end; (end = text.find('\n', pos)) != std::string_view::npos; pos = end + 1)
        lines.emplace_back(text.substr(pos, end - pos));
    return lines;
}

void TraceLog::clear() {
    fd_.reset();
    if (::unlink(file_.c_str()) != 0 && errno != ENOENT) throw_errno(file_, "cannot clear the trace");
}

void TraceLog::keep_newest(std::uint64_t keep_bytes) {
    const auto bytes = read_file(file_);
    if (!bytes || bytes->size() <= keep_bytes) return;
    const std::string_view text = as_text(*bytes);
    // Start at the beginning of the line that holds the first byte to keep.
    const std::size_t cut = text.size() - static_cast<std::size_t>(keep_bytes);
    const std::size_t newline = text.rfind('\n', cut - 1);
    if (newline == std::string_view::npos) return;
    const std::size_t start = newline + 1;
    fd_.reset();
    write_file_atomic(file_, std::span(*bytes).subspan(start));
}

}  // namespace wqx::sim
