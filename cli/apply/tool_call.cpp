#include "apply/tool_call.h"

#include <istream>
#include <sstream>
#include <streambuf>

#include "app.h"
#include "inner_call.h"

namespace wqx::cli::apply {

namespace {

// A text read in place: no copy of it (a password) is left in a stream's buffer.
class TextInput : public std::streambuf {
public:
    explicit TextInput(const std::string& text) {
        char* begin = const_cast<char*>(text.data());
        setg(begin, begin, begin + text.size());
    }
};

}  // namespace

ChildResult call_tool(const std::vector<std::string>& args, const std::string& input) {
    std::vector<const char*> argv{"wqxtool"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    TextInput text(input);
    std::istream in(&text);
    std::ostringstream out, err;
    ChildResult result;
    {
        const InnerCall call(in);
        result.status = run_tool(static_cast<int>(argv.size()), argv.data(), out, err);
    }
    result.out = std::move(out).str();
    result.err = std::move(err).str();
    return result;
}

}  // namespace wqx::cli::apply
