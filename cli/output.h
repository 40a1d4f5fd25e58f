// What a command prints: plain text for people, or one JSON document for scripts.
//
// In JSON mode the document is held until the command ends, so a command that fails
// half-way still prints exactly one document: the error.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace wqx::cli {

// The version of the JSON vocabulary (docs/cli.md): it changes when a key changes its
// meaning or goes away, not when one is added.
inline constexpr int kJsonSchema = 1;

// Every JSON document carries "schema" and "ok" (the command exited 0); a failure's
// also "error".
class Output {
public:
    Output(bool json, bool quiet, std::ostream& out, std::ostream& err);

    bool json() const { return json_; }
    bool quiet() const { return quiet_; }

    // The command's result in text mode (ignored in JSON mode).
    void line(std::string_view text);
    // A remark for people: ignored in JSON mode and with --quiet.
    void note(std::string_view text);
    // The command's result in JSON mode (ignored in text mode); a later call replaces it.
    void document(nlohmann::json doc);

    // A field of the failure document, should the command fail (what the device
    // answered, say); ignored when it succeeds.
    void failure_detail(const std::string& key, nlohmann::json value);

    // Ends a command that succeeded: prints the document (`{}` when there is none).
    void finish();
    // Ends a command whose result already says it failed: in JSON mode its document with
    // "error" added; in text mode nothing more (its lines are printed).
    void reported_failure(std::string_view message);
    // Ends a command whose result is printed but that failed after all: in JSON mode its
    // document with "error" added; in text mode the message on stderr.
    void failure_after_result(std::string_view message);
    // Ends a command that failed: {"error": ...} on stdout in JSON mode, else on stderr.
    void error(std::string_view message);

    // A line for people on stderr in every mode ("wqxtool: " first): why an operation
    // failed, or what its result leaves to look at.
    void diagnostic(std::string_view text);

    std::ostream& err() { return err_; }
    // Where raw bytes go in text mode (a file's content printed to stdout).
    std::ostream& stream() { return out_; }

private:
    bool json_;
    bool quiet_;
    std::ostream& out_;
    std::ostream& err_;
    std::optional<nlohmann::json> document_;
    nlohmann::json details_ = nlohmann::json::object();
};

}  // namespace wqx::cli
