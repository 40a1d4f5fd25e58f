/*
 * Sends a command's results to two streams according to the mode. Text goes out as it is produced,
 * while a JSON document waits in document_ until an ending call such as finish() prints it or
 * error() prints its own instead; a second ending call would print a second document.
 */
#include "output.h"

#include <ostream>
#include <string>

namespace wqx::cli {

namespace {

// Serials and file names may hold bytes that are not UTF-8; they are shown, not refused.
std::string dump(const nlohmann::json& doc) {
    // The default handler throws on invalid UTF-8; this one writes U+FFFD instead.
    return doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

Output::Output(bool json, bool quiet, std::ostream& out, std::ostream& err)
    : json_(json), quiet_(quiet), out_(out), err_(err) {}

void Output::line(std::string_view text) {
    if (!json_) out_ << text << '\n';
}

void Output::note(std::string_view text) {
    if (!json_ && !quiet_) out_ << text << '\n';
}

void Output::document(nlohmann::json doc) {
    if (json_) document_ = std::move(doc);
}

void Output::finish() {
    if (json_) out_ << dump(document_.value_or(nlohmann::json::object())) << '\n';
    out_.flush();
}

void Output::reported_failure(std::string_view message) {
    if (!json_) {
        out_.flush();
        return;
    }
    nlohmann::json doc = document_.value_or(nlohmann::json::object());
    // Needs an object: nlohmann throws for a string key on an array. An "error" already there is
    // overwritten.
    doc["error"] = std::string(message);
    out_ << dump(doc) << '\n';
    out_.flush();
}

void Output::failure_after_result(std::string_view message) {
    if (json_) {
        reported_failure(message);
        return;
    }
    // Flushed first so the result precedes the message where both streams share a terminal.
    out_.flush();
    diagnostic(message);
}

void Output::diagnostic(std::string_view text) { err_ << "wqxtool: " << text << '\n'; }

void Output::error(std::string_view message) {
    if (json_) {
        out_ << dump(nlohmann::json{{"error", std::string(message)}}) << '\n';
        out_.flush();
    } else {
        err_ << "wqxtool: " << message << '\n';
    }
}

}  // namespace wqx::cli
