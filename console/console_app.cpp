#include "console_app.h"

#include <QApplication>

#include <exception>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app_icon.h"
#include "bench_choice.h"
#include "console_dlg.h"
#include "launch.h"
#include "page_tab_ctrl.h"
#include "window_messages.h"
#include "wqx/host.h"

namespace wqx::console {

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;
// Also the status for an exception that ends the run after the host was set up.
constexpr int kNoBench = 3;

// The library on the bench in `dir`, with this process's windows for its messages, for
// as long as the console runs; then, once the workers that still use it have ended, on
// the machine's devices again.
class InstalledHost {
public:
    explicit InstalledHost(const std::string& dir) {
        if (WQXUseBench(dir.c_str()) == 0) throw std::runtime_error("the bench in " + dir + " cannot be opened");
    }
    ~InstalledHost() {
        WQXWaitForWorkers();
        WQXUseMachineDevices();
    }
    InstalledHost(const InstalledHost&) = delete;
    InstalledHost& operator=(const InstalledHost&) = delete;

private:
    LibraryWindowMessages messages_;
};

// The machine's own devices, with this process's windows for the host's messages.
class NativeSession {
public:
    NativeSession() = default;
    ~NativeSession() { WQXWaitForWorkers(); }
    NativeSession(const NativeSession&) = delete;
    NativeSession& operator=(const NativeSession&) = delete;

private:
    LibraryWindowMessages messages_;
};

int RunToolkit(int argc, char** argv, CConsoleApp& app) {
    // QApplication keeps references to argc and argv, so both must live as long as it does; argc
    // is this function's own copy.
    QApplication toolkit(argc, argv);
    // The toolkit takes out the arguments it knows; whatever remains after the program name is an
    // error.
    const QStringList left = QApplication::arguments().mid(1);
    if (!left.isEmpty()) {
        std::cerr << "quelbrin: unknown argument " << left.front().toStdString() << "\n" << UsageText();
        return kUsage;
    }
    QApplication::setWindowIcon(AppIcon());
    app.InitInstance();
    return 0;
}

}  // namespace

int CConsoleApp::Run(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    LaunchOptions options = ParseArguments(args, std::getenv("WQX_BENCH"));
    if (options.help) {
        std::cout << UsageText();
        return 0;
    }
    if (!options.error.empty()) {
        std::cerr << "quelbrin: " << options.error << "\n" << UsageText();
        return kUsage;
    }
    if (const auto problem = DisplayProblem()) {
        const std::string console = ConsolePath();
        std::cerr << NoDisplayText(*problem, options.bench, ToolPath(console), console.empty() ? "quelbrin" : console);
        return kFailed;
    }
    if (!options.bench.empty()) {
        if (const auto refusal = BenchRefusal(options.bench)) {
            std::cerr << "quelbrin: " << *refusal << "\n";
            return kNoBench;
        }
    }
    start_page_ = options.page;
    std::vector<char*> toolkit_args{argv[0]};
    for (std::string& arg : options.rest) toolkit_args.push_back(arg.data());
    int toolkit_argc = static_cast<int>(toolkit_args.size());
    toolkit_args.push_back(nullptr);
    try {
        if (options.bench.empty()) {
            NativeSession native;
            return RunToolkit(toolkit_argc, toolkit_args.data(), *this);
        }
        InstalledHost host(options.bench);
        return RunToolkit(toolkit_argc, toolkit_args.data(), *this);
    } catch (const std::exception& e) {
        std::cerr << "quelbrin: " << e.what() << "\n";
        return kNoBench;
    }
}

bool CConsoleApp::InitInstance() {
    CConsoleDlg dialog;
    // Create makes the tab control that ShowPage needs; the Create inside DoModal then returns at
    // once.
    dialog.Create();
    dialog.TabCtrl().ShowPage(start_page_);
    dialog.DoModal();
    return false;
}

}  // namespace wqx::console
