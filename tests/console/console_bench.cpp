#include "console_bench.h"

#include <QApplication>
#include <QComboBox>
#include <QHideEvent>
#include <QLineEdit>
#include <QShowEvent>
#include <QTabBar>
#include <QtTest>
#include <QtTest/qtestspontaneevent.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <random>

#include "access/access_state.h"
#include "cdrom/iso_workers.h"
#include "dialog_page.h"
#include "disk_letter.h"
#include "library.h"
#include "page_tab_ctrl.h"
#include "window_messages.h"

namespace wqx::console::test {

namespace {

// Only makes a name and creates nothing. The process id separates test programs running side by
// side, the counter separates calls within one program, and the random number avoids folders left
// behind by an earlier process with the same id.
std::filesystem::path UniqueTempPath(const std::string& stem) {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    return std::filesystem::temp_directory_path() / (stem + "-" + std::to_string(QCoreApplication::applicationPid()) +
                                                     "-" + std::to_string(counter++) + "-" + std::to_string(random()));
}

}  // namespace

ConsoleBench::ConsoleBench() : dir_(UniqueTempPath("wqx-console-bench")), files_(UniqueTempPath("wqx-console-files")) {
    std::filesystem::create_directories(files_);
    host_ = sim::OpenBenchHost(sim::Bench::init(dir_), sim::ClockMode::Virtual);
    access::reset();
    library::ResetPartitionCalls();
    g_cDiskLetter = 0;
    SetPromptHooks({
        [this](const MessageBoxCall& call) {
            boxes.push_back({call.text, call.caption, host().shell().notices().size()});
        },
        [this](QDialog& dialog) {
            modal_dialogs.push_back(QString::fromLatin1(dialog.metaObject()->className()));
            return int{QDialog::Accepted};
        },
        [this](const OpenFileRequest& request) {
            open_file_requests.push_back(request);
            return open_file_answer;
        },
        [this](const QuestionCall& call) {
            questions.push_back(call.text);
            return question_answer;
        },
    });
}

ConsoleBench::~ConsoleBench() {
    cdrom::WaitForIsoWorkers();
    // Messages still on their way to windows that are gone.
    QCoreApplication::sendPostedEvents();
    ClearPromptHooks();
    library::ResetPartitionCalls();
    host_.reset();
    access::reset();
    g_cDiskLetter = 0;
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
    std::filesystem::remove_all(files_, ignored);
}

sim::BenchDevice ConsoleBench::AddDevice(const wqx::test::Layout& layout) {
    sim::AddOptions options;
    options.model = sim::Model::M4190;
    // 64 times 2048 is 131072 sectors, which at 512 bytes each makes 64 MiB.
    options.capacity_sectors = 64ull * 2048;
    const sim::BenchDevice device = bench().add(options);
    return wqx::test::ApplyLayout(bench(), device.id, layout);
}

std::filesystem::path ConsoleBench::TempFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::filesystem::path path = files_ / name;
    // The stream is a temporary, closed at the end of this statement, so the content is written
    // out before the path is returned. A file of the same name is overwritten.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

QStringList ConsoleBench::Texts() const {
    QStringList texts;
    for (const ShownBox& box : boxes) texts << box.text;
    return texts;
}

ConsoleWindow::ConsoleWindow() : dialog_(std::make_unique<CConsoleDlg>()) {
    dialog_->Create();
    dialog_->show();
    if (!QTest::qWaitForWindowExposed(dialog_.get())) qWarning("the main dialog was not exposed");
}

ConsoleWindow::~ConsoleWindow() = default;

CPageTabCtrl& ConsoleWindow::tab() { return dialog_->TabCtrl(); }

QWidget& ConsoleWindow::page(int index) { return *tab().Page(index); }

void ConsoleWindow::PressTab(int index) {
    QTabBar& bar = tab().TabBar();
    QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, bar.tabRect(index).center());
}

namespace {

// Delivers `type` as the window system does, spontaneously, to `widget` and then to its
// shown children.
void SendSpontaneous(QWidget& widget, QEvent::Type type) {
    std::unique_ptr<QEvent> e;
    if (type == QEvent::Show) {
        e = std::make_unique<QShowEvent>();
    } else {
        e = std::make_unique<QHideEvent>();
    }
    QSpontaneKeyEvent::setSpontaneous(e.get());
    // QWidget makes event() protected while QObject has it public, hence the cast; the call is
    // virtual and still reaches the widget's own handler. The children follow their parent, and
    // those that are hidden themselves or are windows are left out.
    static_cast<QObject&>(widget).event(e.get());
    for (QWidget* child : widget.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow() && child->isVisibleTo(&widget)) SendSpontaneous(*child, type);
}

}  // namespace

void MinimiseAndRestore(QWidget& window) {
    SendSpontaneous(window, QEvent::Hide);
    SendSpontaneous(window, QEvent::Show);
}

QWidget* Control(QWidget& root, int id) {
    if (auto* dialog = qobject_cast<CConsoleDlg*>(&root)) return dialog->Controls().Item(id);
    for (QWidget* w : root.findChildren<QWidget*>(QString::number(id)))
        if (w->parentWidget() == &root) return w;
    return nullptr;
}

void Click(QWidget& root, int id) {
    QWidget* w = Control(root, id);
    if (w == nullptr) {
        qWarning("no control %d", id);
        return;
    }
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
}

void SetText(QWidget& root, int id, const QString& text) {
    QWidget* w = Control(root, id);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->clear();
        QTest::keyClicks(edit, text);
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        combo->lineEdit()->clear();
        QTest::keyClicks(combo->lineEdit(), text);
    }
}

QString TextOf(QWidget& root, int id) {
    QWidget* w = Control(root, id);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
    if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->currentText();
    return {};
}

void RunSteps(QWidget& root, const QString& steps) {
    QString step;
    auto run = [&] {
        // Several spaces in a row produce empty steps, which are skipped here.
        if (step.isEmpty()) return;
        const qsizetype equals = step.indexOf(u'=');
        if (equals < 0) {
            Click(root, step.toInt());
        } else {
            SetText(root, step.left(equals).toInt(), step.mid(equals + 1));
        }
        step.clear();
    };
    for (qsizetype i = 0; i < steps.size(); ++i) {
        if (steps[i] == u'\\' && i + 1 < steps.size()) {
            step += steps[++i];
        } else if (steps[i] == u' ') {
            run();
        } else {
            step += steps[i];
        }
    }
    run();
}

}  // namespace wqx::console::test
