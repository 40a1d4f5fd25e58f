// What every console test runs on: a fresh bench with a simulated machine on a virtual
// clock, whose messages go to the console's windows; the library's state and the
// drive letter reset; message boxes, modal dialogs and the file dialog intercepted.
// And the main dialog, built and shown, with its controls found by their ids.
#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "console_dlg.h"
#include "prompts.h"
#include "sim/machine/bench.h"
#include "sim/machine/sim_machine.h"
#include "window_messages.h"
#include "wqx/bench_frontend.h"
#include "tests/reserved/bench_layouts.h"

namespace wqx::console::test {

struct ShownBox {
    QString text;
    QString caption;
    std::size_t notices_before = 0;  // shell notices sent before the box was shown
};

class ConsoleBench {
public:
    ConsoleBench();
    ~ConsoleBench();
    ConsoleBench(const ConsoleBench&) = delete;
    ConsoleBench& operator=(const ConsoleBench&) = delete;

    sim::SimMachine& host() { return host_->host(); }
    sim::Bench& bench() { return host_->bench(); }
    const std::filesystem::path& dir() const { return dir_; }

    // A 64 MiB device of the newer model in `layout`, plugged.
    sim::BenchDevice AddDevice(const wqx::test::Layout& layout = wqx::test::Layout());
    // A file in the test's own temporary folder.
    std::filesystem::path TempFile(const std::string& name, const std::vector<std::uint8_t>& bytes);

    // What the console showed or asked.
    std::vector<ShownBox> boxes;
    std::vector<QString> modal_dialogs;  // class names of the dialogs run modally
    std::vector<OpenFileRequest> open_file_requests;
    std::optional<QString> open_file_answer;  // what the file dialog answers
    std::vector<QString> questions;
    bool question_answer = false;  // Yes or No

    QStringList Texts() const;

private:
    std::filesystem::path dir_;
    std::filesystem::path files_;
    LibraryWindowMessages messages_;
    std::unique_ptr<sim::BenchHost> host_;
};

// The main dialog on the bench, shown, with its drive list filled.
class ConsoleWindow {
public:
    ConsoleWindow();
    ~ConsoleWindow();

    CConsoleDlg& dialog() { return *dialog_; }
    CPageTabCtrl& tab();
    QWidget& page(int index);
    // Presses the tab of `index` with the mouse.
    void PressTab(int index);

private:
    std::unique_ptr<CConsoleDlg> dialog_;
};

// What the window system makes a window and its shown widgets go through when it is
// minimised and restored: a spontaneous hide, then a spontaneous show.
void MinimiseAndRestore(QWidget& window);

// The control `id` of `root` (a page or the dialog).
QWidget* Control(QWidget& root, int id);
template <class T>
T* ControlAs(QWidget& root, int id) {
    return qobject_cast<T*>(Control(root, id));
}
// A left-button click in the middle of the control.
void Click(QWidget& root, int id);
// Replaces the text of an edit field or of a combo box's edit field.
void SetText(QWidget& root, int id, const QString& text);
QString TextOf(QWidget& root, int id);

// Runs "ID=text" (set a field, text up to the next space; "\ " for a space) and
// "ID" (click) steps separated by spaces.
void RunSteps(QWidget& root, const QString& steps);

}  // namespace wqx::console::test
