/*
 * Takes the program from its command line to the closed main dialog. Run turns down bad options, a
 * missing display and a bench that does not exist before it makes a toolkit object, then puts a
 * host in place and calls RunToolkit, which comes back into InitInstance for the dialog. The host
 * guard is built before the QApplication, so it outlives the toolkit and the dialog. The chosen
 * page travels from Run to InitInstance in start_page_.
 */
#include "console_app.h"

#include <QApplication>

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app_icon.h"
#include "cdrom/iso_workers.h"
#include "console_dlg.h"
#include "host/host.h"
#include "launch.h"
#include "page_tab_ctrl.h"
#include "sim/host/bench.h"
#include "sim/host/sim_host.h"
#include "window_messages.h"

namespace wqx::console {

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;
// Also the status for an exception that ends the run after the host was set up.
constexpr int kNoBench = 3;

// Installs the bench's host, with this process's windows for its messages, for as
// long as the console runs.
class InstalledHost {
public:
    explicit InstalledHost(sim::Bench bench) : host_(std::move(bench), sim::ClockMode::Real) {
        // The host gets its message target before it is installed, so whoever finds it through
        // host::current() can already send.
        host_.set_messages(&window_messages());
        host::install(&host_);
    }
    ~InstalledHost() {
        // An image update still running uses the host until it ends.
        cdrom::WaitForIsoWorkers();
        // Uninstalled before host_ is destroyed, so the installed pointer never refers to a dead
        // object.
        host::install(nullptr);
        host_.set_messages(nullptr);
    }
    InstalledHost(const InstalledHost&) = delete;
    InstalledHost& operator=(const InstalledHost&) = delete;

private:
    sim::SimHost host_;
};

// The machine's own devices, with this process's windows for the host's messages.
class NativeSession {
public:
    NativeSession() { host::current().set_messages(&window_messages()); }
    ~NativeSession() {
        cdrom::WaitForIsoWorkers();
        host::current().set_messages(nullptr);
    }
    NativeSession(const NativeSession&) = delete;
    NativeSession& operator=(const NativeSession&) = delete;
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
    // Checked before the toolkit starts, because QApplication aborts the process when it cannot
    // reach a display.
    if (const auto problem = DisplayProblem()) {
        std::cerr << NoDisplayText(*problem, options.bench);
        return kFailed;
    }
    if (!options.bench.empty() && !sim::Bench::exists(options.bench)) {
        std::cerr << "quelbrin: no bench in " << options.bench << ": create one with `wqxtool --bench " << options.bench
                  << " bench init` and add a device with `wqxtool --bench " << options.bench << " bench add`\n";
        return kNoBench;
    }
    start_page_ = options.page;
    std::vector<char*> toolkit_args{argv[0]};
    // These pointers lead into the strings of options.rest, which must not change while the
    // toolkit runs.
    for (std::string& arg : options.rest) toolkit_args.push_back(arg.data());
    // Counted before the closing null is added: two remaining arguments give a count of 3 and an
    // array of 4.
    int toolkit_argc = static_cast<int>(toolkit_args.size());
    toolkit_args.push_back(nullptr);
    try {
        if (options.bench.empty()) {
            NativeSession native;
            return RunToolkit(toolkit_argc, toolkit_args.data(), *this);
        }
        InstalledHost host(sim::Bench::open(options.bench));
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
