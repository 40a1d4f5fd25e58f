#include "output.h"

#include <algorithm>
#include <ostream>
#include <string>

namespace wqx::cli {

namespace {

// Serials and file names may hold bytes that are not UTF-8; they are shown, not refused.
std::string dump(const nlohmann::json& doc) {
    // The default handler throws on invalid UTF-8; this one writes U+FFFD instead.
    return doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The library's own texts keep a leading blank for the console's labels; the text
// output shows them as they are, a document without it.
void trim_texts(nlohmann::json& doc) {
    for (const char* key : {"message", "error"}) {
        const auto text = doc.find(key);
        if (text == doc.end() || !text->is_string()) continue;
        const std::string& value = text->get_ref<const std::string&>();
        *text = value.substr(std::min(value.size(), value.find_first_not_of(' ')));
    }
}

// Every document says which vocabulary it speaks and whether the command succeeded
// (exit status 0); a failure's document also says why.
nlohmann::json stamped(nlohmann::json doc, bool ok) {
    trim_texts(doc);
    doc["schema"] = kJsonSchema;
    doc["ok"] = ok;
    return doc;
}

nlohmann::json failure_document(nlohmann::json doc, std::string_view message, const nlohmann::json& details) {
    doc["error"] = std::string(message);
    for (const auto& [key, value] : details.items()) doc[key] = value;
    return stamped(std::move(doc), false);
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

void Output::failure_detail(const std::string& key, nlohmann::json value) { details_[key] = std::move(value); }

void Output::finish() {
    if (json_) out_ << dump(stamped(document_.value_or(nlohmann::json::object()), true)) << '\n';
    out_.flush();
}

void Output::reported_failure(std::string_view message) {
    if (!json_) {
        out_.flush();
        return;
    }
    out_ << dump(failure_document(document_.value_or(nlohmann::json::object()), message, details_)) << '\n';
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
        out_ << dump(failure_document(nlohmann::json::object(), message, details_)) << '\n';
        out_.flush();
    } else {
        err_ << "wqxtool: " << message << '\n';
    }
}

}  // namespace wqx::cli
