// The security commands: login, logout, password change and clear, hint recall.
//
// Passwords are read from the terminal without echo or, with --password-stdin, one
// line each from standard input; they are never taken from the command line and never
// printed.
#include <cstdint>
#include <optional>
#include <string>

#include "command.h"
#include "commands/device_letter.h"
#include "commands/groups.h"
#include "errors.h"
#include "password.h"
#include "wqx/security.h"

namespace wqx::cli {

namespace {

struct SecurityArgs {
    std::string letter;
    bool password_stdin = false;
    bool clear = false;
    std::optional<std::string> hint;
};

// The console logs out with 17 bytes 0xFF: longer than any stored password.
const std::string kLogoutPassword(17, '\xFF');

// The console's text for the outcome, and the JSON every security command prints.
// A failure ends the tool with status 1.
void report(Context& ctx, bool ok, int code, const char* success, const char* failure) {
    const std::string message = ok ? success : failure;
    ctx.out().document({{"ok", ok}, {"code", code}, {"message", message}});
    ctx.out().line(message);
    if (!ok) throw reported_failure(message);
}

void letter_option(CLI::App& command, SecurityArgs& a) {
    command.add_option("LETTER", a.letter, "drive letter of the device's unit")->required();
}

void login_options(CLI::App& command, SecurityArgs& a) {
    letter_option(command, a);
    add_password_stdin_option(command, a.password_stdin);
}

void run_login(Context& ctx, const SecurityArgs& a) {
    const char letter = unit_letter(a.letter);
    auto reader = PasswordReader::for_command(a.password_stdin);
    const Secret password = reader.read("Password: ");
    const int result = LoginSecurityDisk(password.c_str(), letter);
    report(ctx, result != 0, result, "Login Success", "Login Fail");
}

// The library answers 0 also when the close itself failed, so the tool asks the
// device: closed means a password is set (the block was read) and the state is closed.
bool security_disk_closed(char letter) { return IsPasswordSet(letter) != 0 && GetLoginStatus(letter) == 0; }

void run_logout(Context& ctx, const SecurityArgs& a) {
    const char letter = unit_letter(a.letter);
    const int result = LoginSecurityDisk(kLogoutPassword.c_str(), letter);
    // A device without a password cannot be logged out of: it answers 1.
    report(ctx, result == 0 && security_disk_closed(letter), result, "Logout Success", "Logout Fail");
}

void passwd_options(CLI::App& command, SecurityArgs& a) {
    login_options(command, a);
    command.add_flag("--clear", a.clear, "remove the password (reads only the old one); the hint stays");
    command
        .add_option_function<std::string>(
            "--hint", [&a](const std::string& hint) { a.hint = hint; },
            "the new hint, at most 16 bytes (default: keep the stored one)")
        ->type_name("TEXT");
}

// The stored hint, empty when there is none.
std::string stored_hint(char letter) {
    char buffer[WQX_HINT_SIZE + 1] = {};
    if (GetPasswordHint(buffer, WQX_HINT_SIZE, letter) == 0) return {};
    return buffer;
}

void run_passwd(Context& ctx, const SecurityArgs& a) {
    const char letter = unit_letter(a.letter);
    const std::string hint = a.hint ? *a.hint : stored_hint(letter);
    auto reader = PasswordReader::for_command(a.password_stdin);
    const Secret old_password = reader.read("Old password (empty when none is set): ");
    const Secret new_password = a.clear ? Secret() : read_new_password(reader, !a.password_stdin);
    if (new_password.size() > WQX_PASSWORD_MAX || hint.size() > WQX_HINT_SIZE) {
        if (!ctx.out().json() && !ctx.out().quiet()) {
            ctx.out().err() << "wqxtool: a password holds at most " << WQX_PASSWORD_MAX << " bytes, a hint "
                            << WQX_HINT_SIZE << "\n";
        }
    }
    const int result = ChangePassword(old_password.c_str(), new_password.c_str(), hint.c_str(), letter);
    if (a.clear) {
        report(ctx, result != 0, result, "Clear Password Success", "Clear Password Fail");
    } else {
        report(ctx, result != 0, result, "Change Password Success", "Change Password Fail");
    }
}

void run_hint(Context& ctx, const SecurityArgs& a) {
    char buffer[WQX_HINT_SIZE + 1] = {};
    const bool ok = GetPasswordHint(buffer, WQX_HINT_SIZE, unit_letter(a.letter)) != 0;
    const std::string hint = ok ? buffer : "";
    ctx.out().document({{"ok", ok}, {"hint", hint}});
    if (!ok) {
        ctx.out().line("Its not Existed");
        throw reported_failure("Its not Existed");
    }
    ctx.out().line(hint);
}

constexpr CommandEntry<SecurityArgs> kSecurityCommands[] = {
    {"login", "log in to the security disk; prints \"Login Success\" or \"Login Fail\"", Needs::Devices, login_options,
     run_login},
    {"logout", "close the security disk; prints \"Logout Success\" or \"Logout Fail\"", Needs::Devices, letter_option,
     run_logout},
    {"passwd", "set or change the password (old, then new) and its hint, or --clear it", Needs::Devices, passwd_options,
     run_passwd},
    {"hint", "the stored password hint", Needs::Devices, letter_option, run_hint},
};

}  // namespace

void add_security_group(Registrar& registrar) { add_commands(registrar, registrar.app(), kSecurityCommands); }

}  // namespace wqx::cli
