// The application object: runs the main dialog modally on the host it was started for
// and exits when the dialog closes.
#pragma once

namespace wqx::console {

class CConsoleApp {
public:
    CConsoleApp() = default;

    // The whole run: options, the bench's host, the toolkit, the dialog. The exit status.
    int Run(int argc, char** argv);
    // Runs the main dialog; false, so that the application ends with it.
    bool InitInstance();

private:
    int start_page_ = 0;
};

}  // namespace wqx::console
