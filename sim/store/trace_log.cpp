#include "sim/store/trace_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "sim/store/posix_io.h"

namespace wqx::sim {

namespace {

void append_lines(const fs::path& file, std::vector<std::string>& lines) {
    const auto bytes = read_file(file);
    if (!bytes) return;
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    for (std::size_t pos = 0, end; (end = text.find('\n', pos)) != std::string_view::npos; pos = end + 1)
        lines.emplace_back(text.substr(pos, end - pos));
}

void unlink_if_present(const fs::path& file) {
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) throw_errno(file, "cannot clear the trace");
}

}  // namespace

TraceLog::TraceLog(fs::path file) : file_(std::move(file)), older_(file_.string() + ".1") {}

void TraceLog::open_writer() {
    struct stat st {};
    check_path_ = false;
    if (fd_ && ::stat(file_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_) return;
    end_known_ = false;
    // Readable too: the check for a torn tail reads its last byte.
    fd_ = open_fd(file_, O_RDWR | O_APPEND | O_CREAT);
    if (!fd_) throw_errno(file_, "cannot open the trace");
    if (::fstat(fd_.get(), &st) != 0) throw_errno(file_, "cannot stat the trace");
    dev_ = st.st_dev;
    ino_ = st.st_ino;
}

bool TraceLog::ends_with_line_break(std::uint64_t size) const {
    if (size == 0 || (end_known_ && size == end_)) return true;
    char last = 0;
    return ::pread(fd_.get(), &last, 1, static_cast<off_t>(size - 1)) != 1 || last == '\n';
}

std::uint64_t TraceLog::end_of_file() const {
    const off_t at = ::lseek(fd_.get(), 0, SEEK_END);
    if (at < 0) throw_errno(file_, "cannot find the end of the trace");
    return static_cast<std::uint64_t>(at);
}

std::uint64_t TraceLog::append(std::string_view line, std::uint64_t number) {
    if (line.find('\n') != std::string_view::npos) throw StoreError(file_, "a trace line cannot hold a line break");
    if (!fd_ || check_path_) open_writer();
    const bool sole_writer = end_known_ && number != 0 && number == last_number_ + 1;
    const std::uint64_t size = sole_writer ? end_ : end_of_file();

    entry_.clear();
    if (!ends_with_line_break(size)) entry_.push_back('\n');
    entry_.append(line).push_back('\n');
    if (!append_all(fd_.get(), {reinterpret_cast<const std::uint8_t*>(entry_.data()), entry_.size()})) {
        end_known_ = false;
        throw_errno(file_, "cannot append to the trace");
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
    fd_.reset();
    unlink_if_present(file_);
    unlink_if_present(older_);
}

void TraceLog::rotate() {
    fd_.reset();
    if (::rename(file_.c_str(), older_.c_str()) != 0 && errno != ENOENT) throw_errno(file_, "cannot rotate the trace");
}

}  // namespace wqx::sim
