#include "apply/serial_counter.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "errors.h"

namespace wqx::cli::apply {

namespace {

[[noreturn]] void state_failure(const std::filesystem::path& file, const std::string& why) {
    throw failed("serial counter " + file.string() + ": " + why);
}

// An exclusive lock on the lock file for this object's life.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& file)
        : fd_(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {
        if (fd_ < 0) state_failure(file, std::strerror(errno));
        int locked;
        do {
            locked = ::flock(fd_, LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            ::close(fd_);
            state_failure(file, std::strerror(errno));
        }
    }
    ~FileLock() { ::close(fd_); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_;
};

std::uint64_t read_next(const std::filesystem::path& state, std::uint64_t start) {
    std::ifstream in(state);
    if (!in) {
        if (!std::filesystem::exists(state)) return start;
        state_failure(state, "cannot be read");
    }
    try {
        const nlohmann::json doc = nlohmann::json::parse(in);
        return doc.at("next").get<std::uint64_t>();
    } catch (const nlohmann::json::exception&) {
        state_failure(state, "not a counter state (expected {\"next\": N}); it is left as it is");
    }
}

void write_all(int fd, const std::string& text, const std::filesystem::path& file) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) state_failure(file, std::strerror(errno));
        done += static_cast<std::size_t>(n);
    }
}

void sync_folder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

void replace_state(const std::filesystem::path& state, std::uint64_t next) {
    std::filesystem::path temp = state;
    temp += ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) state_failure(temp, std::strerror(errno));
    try {
        write_all(fd, nlohmann::json{{"next", next}}.dump() + "\n", temp);
        if (::fsync(fd) != 0) state_failure(temp, std::strerror(errno));
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    if (::rename(temp.c_str(), state.c_str()) != 0) state_failure(state, std::strerror(errno));
    sync_folder(state.parent_path());
}

}  // namespace

SerialCounter::SerialCounter(const std::filesystem::path& recipe, std::uint64_t start) : start_(start) {
    state_ = recipe;
    state_ += ".counter";
    lock_ = recipe;
    lock_ += ".counter.lock";
}

std::uint64_t SerialCounter::take(std::uint64_t count) const {
    const FileLock lock(lock_);
    const std::uint64_t value = read_next(state_, start_);
    replace_state(state_, value + count);
    return value;
}

// Writes every draw asked for so far as one, the guard given up meanwhile.
void SerialCounter::serve(std::unique_lock<std::mutex>& guard) const {
    writing_ = true;
    std::vector<Ask*> batch;
    batch.swap(waiting_);
    guard.unlock();
    std::uint64_t first = 0;
    std::exception_ptr failure;
    try {
        first = take(batch.size());
    } catch (...) {
        failure = std::current_exception();
    }
    guard.lock();
    for (std::size_t i = 0; i < batch.size(); ++i) {
        if (failure) batch[i]->failure = failure;
        else batch[i]->value = first + i;
    }
    writing_ = false;
    served_.notify_all();
}

std::uint64_t SerialCounter::draw() const {
    Ask mine;
    std::unique_lock guard(mutex_);
    waiting_.push_back(&mine);
    while (!mine.value && !mine.failure) {
        if (writing_) served_.wait(guard);
        else serve(guard);
    }
    if (mine.failure) std::rethrow_exception(mine.failure);
    return *mine.value;
}

}  // namespace wqx::cli::apply
