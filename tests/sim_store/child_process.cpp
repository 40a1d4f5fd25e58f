#include "child_process_system.h"

#include <cstdlib>
#include <map>
#include <string_view>
#include <utility>

namespace wqx::sim::test {

namespace {

std::map<std::string, RoleBody>& roles() {
    static std::map<std::string, RoleBody> registered;
    return registered;
}

constexpr std::string_view kRoleFlag = "--child-role=";

}  // namespace

const char* const kChildVariable = "WQX_STORE_TEST_CHILD";

Role::Role(std::string name, RoleBody body) : name_(std::move(name)) { roles()[name_] = std::move(body); }

std::string path_arg(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

std::filesystem::path arg_path(const std::string& arg) { return std::filesystem::path(std::u8string(arg.begin(), arg.end())); }

int run_body(const std::string& name, const Args& args) {
    const auto found = roles().find(name);
    if (found == roles().end()) return 98;
    try {
        return found->second(args);
    } catch (...) {
        return 99;
    }
}

bool is_child() { return std::getenv(kChildVariable) != nullptr; }

std::string role_flag(const Role& role) { return std::string(kRoleFlag) + role.name(); }

std::optional<int> run_role(int argc, char** argv) {
    if (argc < 2 || !std::string_view(argv[1]).starts_with(kRoleFlag)) return std::nullopt;
    return run_body(std::string(std::string_view(argv[1]).substr(kRoleFlag.size())), child_args(argc, argv));
}

}  // namespace wqx::sim::test
