#include "apply/report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "errors.h"

namespace wqx::cli::apply {

namespace {

// A line a killed run cut short is not JSON, and is passed over.
std::set<std::string> passed_serials(const std::filesystem::path& file) {
    std::set<std::string> serials;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
        if (!record.is_object() || record.value("record", "") != "unit" || record.value("result", "") != "passed")
            continue;
        const auto after = record.find("after");
        if (after != record.end() && after->is_object()) serials.insert(after->value("serial", ""));
    }
    return serials;
}

}  // namespace

Report::Report(const std::filesystem::path& file) : file_(file), passed_(passed_serials(file)) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0) out_ = ::fdopen(fd, "a");
    if (out_ == nullptr) {
        if (fd >= 0) ::close(fd);
        throw failed("cannot write the report " + file.string() + ": " + std::strerror(errno));
    }
}

Report::~Report() { std::fclose(out_); }

void Report::write(const nlohmann::json& record) {
    const std::string line = record.dump() + "\n";
    const std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fflush(out_);
}

}  // namespace wqx::cli::apply
