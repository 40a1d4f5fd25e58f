// The pieces under the pages: the dialog templates as built widgets, the reading of
// numbers and lists, the window-message facet, and quelbrin's start.
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <thread>

#include "dialog_builder.h"
#include "dialog_text.h"
#include "launch.h"
#include "prompts.h"
#include "resource.h"
#include "window_messages.h"

using namespace wqx::console;

namespace {

// Records the window messages it receives.
class Receiver : public QObject {
public:
    // Takes only window messages and leaves every other event to QObject. The type check has to
    // come first, because it is what makes the cast below valid.
    bool event(QEvent* e) override {
        if (e->type() != WindowMessageEvent::EventType()) return QObject::event(e);
        const auto& m = static_cast<const WindowMessageEvent&>(*e);
        received.push_back({m.message(), m.wparam()});
        // Notes the thread that handles the message, which may differ from the one that posted it.
        on_thread = QThread::currentThread();
        return true;
    }
    // Keeps the message number and the first parameter, in order of arrival. The second parameter
    // is not recorded.
    std::vector<std::pair<std::uint32_t, std::uintptr_t>> received;
    QThread* on_thread = nullptr;
};

// These two kinds are meant to surround other controls, so the overlap checks leave them out.
bool Frames(ControlClass kind) { return kind == ControlClass::GroupBox || kind == ControlClass::TabControl; }

// The controls that a frame's own picture (its lines and its caption) reaches into:
// the frame is painted alone, and every pixel under another control must be the
// window's background or the frame's inside (a style may tint it).
QString InkUnderControls(QWidget& frame, const std::vector<std::pair<const ControlTemplate*, QWidget*>>& placed) {
    // The other controls are siblings of the frame and not its children, so they don't appear in
    // this picture and can't be taken for ink.
    const QImage picture = frame.grab().toImage();
    const QRgb background = frame.palette().color(frame.backgroundRole()).rgb();
    // The centre pixel stands for the inside of the frame, whatever tint the style gives it.
    const QRgb inside = picture.pixel(picture.rect().center());
    const auto ink = [&](int x, int y) {
        const QRgb p = picture.pixel(x, y);
        return p != background && p != inside;
    };
    QStringList clashes;
    for (const auto& [c, widget] : placed) {
        if (widget == &frame || Frames(c->kind)) continue;
        // Moves the control into the frame's coordinates: with the frame at (10, 20), a control at
        // (15, 40) lies at (5, 20) in the picture. Parts beyond the picture are cut off. A control
        // that doesn't touch the frame leaves an empty rectangle, and the loops below don't run.
        const QRect under = widget->geometry().translated(-frame.pos()).intersected(picture.rect());
        bool inked = false;
        // bottom() and right() are the last row and column inside the rectangle, hence <=. The
        // flag ends both loops at the first inked pixel.
        for (int y = under.top(); y <= under.bottom() && !inked; ++y)
            for (int x = under.left(); x <= under.right() && !inked; ++x) inked = ink(x, y);
        if (inked) clashes << widget->objectName() + " " + QString::fromUtf8(c->caption);
    }
    // An empty result means no clash; otherwise it names every control concerned, ready for the
    // failure text.
    return clashes.join(u", ");
}

// Restores an environment variable when it goes.
class ScopedVariable {
public:
    // The old state is read in the initialisers, before the body changes anything. A null value
    // removes the variable, which is not the same as setting it to an empty one.
    ScopedVariable(const char* name, const char* value)
        : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {
        if (value) {
            qputenv(name, value);
        } else {
            qunsetenv(name);
        }
    }
    ~ScopedVariable() {
        // qgetenv gives an empty array both for an unset variable and for an empty one, so the
        // flag decides whether to put the value back or to remove the variable.
        if (had_) {
            qputenv(name_, old_);
        } else {
            qunsetenv(name_);
        }
    }

private:
    // The pointer is kept without copying the text, so the name has to outlive the object; a
    // string literal does.
    const char* name_;
    QByteArray old_;
    bool had_;
};

}  // namespace

// The tests share no state through members. What some of them change for the whole process, such
// as environment variables, is put back by ScopedVariable, so later tests start from the same
// surroundings.
class DialogTest : public QObject {
    Q_OBJECT

private slots:
    void templates_build_data();
    void templates_build();
    void message_box_titles_data();
    void message_box_titles();
    void parse_decimal_data();
    void parse_decimal();
    void sorted_lists_and_selection();
    void messages_reach_their_window_from_any_thread();
    void messages_to_no_window_are_refused();
    void pump_delivers_what_is_pending();
    void arguments_data();
    void arguments();
    void display_problem_data();
    void display_problem();
    void without_a_display_the_tool_commands_are_shown();
    void no_display_commands_quote_what_the_shell_would_split();
};

void DialogTest::templates_build_data() {
    QTest::addColumn<int>("id");
    for (int id : {IDD_ABOUTBOX, IDD_CONSOLE_DIALOG, IDD_PASSWORD_PAGE, IDD_HIDDEN_PAGE, IDD_FORMAT_PAGE})
        QTest::newRow(qPrintable(QString::number(id))) << id;
}

// Every control is named by its id, lies where its dialog units say, shows its caption
// in full, lies inside the dialog, and overlaps no other control; no control lies on a
// frame's line or caption.
void DialogTest::templates_build() {
    QFETCH(int, id);
    const DialogTemplate& t = FindDialogTemplate(id);
    QWidget dialog;
    const ControlMap controls = BuildDialog(dialog, t);
    const DialogUnits units = MeasureDialogUnits(dialog.font());
    QCOMPARE(dialog.size(), units.ToPixels(t.cx, t.cy));

    std::vector<std::pair<const ControlTemplate*, QWidget*>> placed;
    // Children come in the order they were created, so the number of widgets placed so far is the
    // index of the template entry that belongs to the next one. Children that are no widgets are
    // skipped and don't count.
    for (QObject* child : dialog.children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget == nullptr) continue;
        const ControlTemplate& c = t.controls[placed.size()];
        QCOMPARE(widget->objectName(), QString::number(c.id));
        const QRect expected = units.ToPixels(c.x, c.y, c.cx, c.cy);
        // Only the position is compared exactly. The size is covered by the checks that follow:
        // inside the dialog, wide enough for its text, and clear of its neighbours.
        QCOMPARE(widget->pos(), expected.topLeft());
        // Each edge is rounded on its own: a control may reach one pixel past the dialog.
        QVERIFY2(dialog.rect().adjusted(0, 0, 1, 1).contains(widget->geometry()), qPrintable(widget->objectName()));
        // Measured with the label's own font, so a caption that is cut off in the current style
        // fails even if the template looks right.
        if (auto* label = qobject_cast<QLabel*>(widget); label && !label->text().isEmpty())
            QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= widget->width(),
                     qPrintable(label->text()));
        placed.emplace_back(&c, widget);
    }
    // Catches template entries at the end of the list for which no widget was built; the loop
    // above would not miss them.
    QCOMPARE(placed.size(), t.controls.size());
    // Popup dialogs show their caption; the window system fills an empty title with the
    // application's name, so an empty one is given as a blank.
    if (t.kind == DialogKind::Popup) {
        QVERIFY(!dialog.windowTitle().isEmpty());
        QCOMPARE(dialog.windowTitle().trimmed(), QString::fromUtf8(t.caption));
    }
    // Runs after all the widgets are collected, since a frame has to be compared with controls
    // placed after it as well as before it.
    for (const auto& [frame, frame_widget] : placed) {
        if (frame->kind != ControlClass::GroupBox) continue;
        const QString clash = InkUnderControls(*frame_widget, placed);
        QVERIFY2(clash.isEmpty(), qPrintable(QString::fromUtf8(frame->caption) + ": " + clash));
    }
    for (std::size_t i = 0; i < placed.size(); ++i) {
        // Starting at i + 1 compares each pair once and no control with itself: four controls give
        // six pairs.
        for (std::size_t j = i + 1; j < placed.size(); ++j) {
            if (Frames(placed[i].first->kind) || Frames(placed[j].first->kind)) continue;
            const QRect a = placed[i].second->geometry();
            const QRect b = placed[j].second->geometry();
            // Controls that merely touch pass: one ending at column 9 and another starting at
            // column 10 share no pixel.
            QVERIFY2(!a.intersects(b),
                     qPrintable(QStringLiteral("%1 (%2) overlaps %3 (%4)")
                                    .arg(placed[i].second->objectName(), QString::fromUtf8(placed[i].first->caption),
                                         placed[j].second->objectName(), QString::fromUtf8(placed[j].first->caption))));
        }
    }
}

void DialogTest::message_box_titles_data() {
    // Whether a caption is given is a column of its own, because no caption and an empty caption
    // lead to different titles.
    QTest::addColumn<bool>("given");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("title");
    QTest::newRow("a caption of its own") << true << "Re-Format"
                                          << "Re-Format";
    QTest::newRow("no caption: the application's name") << false << "" << QCoreApplication::applicationName();
    QTest::newRow("an empty caption: a blank title") << true << ""
                                                     << " ";
}

// The box itself, not its hook: the title its window gets.
void DialogTest::message_box_titles() {
    QFETCH(bool, given);
    QFETCH(QString, caption);
    // With a hook in place no real box would open, and there would be no window title to read.
    ClearPromptHooks();
    QString shown;
    QTimer closer;
    // ShowMessageBox doesn't return until its box is closed, so something inside the box's own
    // event loop has to read the title and accept it.
    connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->windowTitle();
            box->accept();
        }
    });
    // Started before the box opens and repeated every 10 ms. A tick that comes too early finds no
    // modal widget, the cast gives null, and the next tick tries again.
    closer.start(10);
    ShowMessageBox(nullptr, QStringLiteral("text"), given ? std::optional<QString>(caption) : std::nullopt);
    QTEST(shown, "title");
}

void DialogTest::parse_decimal_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("digits") << "42" << 42;
    QTest::newRow("leading blanks and a sign") << "  \t-17" << -17;
    QTest::newRow("plus") << "+8" << 8;
    QTest::newRow("stops at the first non-digit") << "1.9" << 1;
    // Text without digits and a real zero give the same result, so a caller can't tell them apart
    // by the value.
    QTest::newRow("no digits") << "abc" << 0;
    QTest::newRow("a sign alone") << "-" << 0;
    // Numbers out of range stop at the nearest limit of int instead of wrapping round to some
    // other value, possibly of the opposite sign.
    QTest::newRow("too large") << "99999999999999" << INT_MAX;
    QTest::newRow("too small") << "-99999999999999" << INT_MIN;
}

void DialogTest::parse_decimal() {
    QFETCH(QString, text);
    QTEST(ParseDecimal(text), "value");
}

void DialogTest::sorted_lists_and_selection() {
    QComboBox sorted;
    SetSortedList(&sorted, true);
    // Added out of order and in mixed case. By character code d would come after F, so dEF shows
    // that the sorting ignores case.
    for (const char* letter : {"F", "d", "E"}) AddString(&sorted, QString::fromLatin1(letter));
    QCOMPARE(sorted.itemText(0) + sorted.itemText(1) + sorted.itemText(2), QStringLiteral("dEF"));
    // A QComboBox makes the first item it receives the current one by itself. Adding strings here
    // has to leave nothing selected.
    QCOMPARE(GetCurSel(&sorted), -1);

    QComboBox editable;
    editable.setEditable(true);
    for (const char* text : {"Public Disk", "Security Disk"}) AddString(&editable, QString::fromLatin1(text));
    QCOMPARE(GetCurSel(&editable), -1);
    // In an editable list the selection follows the typed text, and only a whole entry counts:
    // "Public" is just the start of entry 0 and gives -1, while "Security Disk" gives 1.
    editable.setEditText(QStringLiteral("Public"));
    QCOMPARE(GetCurSel(&editable), -1);
    editable.setEditText(QStringLiteral("Security Disk"));
    QCOMPARE(GetCurSel(&editable), 1);
    ResetContent(&editable);
    // Removing the entries alone is not enough: the text in the edit field has to go as well.
    QCOMPARE(editable.currentText(), QString());
}

void DialogTest::messages_reach_their_window_from_any_thread() {
    Receiver receiver;
    const WindowHandle handle(&receiver);
    std::atomic<bool> posted{false};
    // Posting only queues the message, so it works from a thread that has no event loop of its
    // own. The flag is atomic because this thread writes it and the test reads it.
    std::thread worker([&] { posted = window_messages().post(handle.value(), 1634, 55, 0); });
    // After the join the result of the post is final, while the message still waits in the main
    // thread's queue.
    worker.join();
    QVERIFY(posted);
    QTRY_COMPARE(receiver.received.size(), std::size_t{1});
    QCOMPARE(receiver.received.front(), (std::pair<std::uint32_t, std::uintptr_t>{1634, 55}));
    // The receiver lives in the main thread, so its handler runs there and may touch widgets,
    // whichever thread posted.
    QCOMPARE(receiver.on_thread, QCoreApplication::instance()->thread());
}

void DialogTest::messages_to_no_window_are_refused() {
    WindowMessages& messages = window_messages();
    QVERIFY(!messages.post(0, 1634, 1, 0));
    // Neither zero nor a number never handed out may be taken for a window; post reports the
    // failure through its result.
    QVERIFY(!messages.post(~WQX_HWND{0}, 1634, 1, 0));
    // Keeps the number beyond the life of its window. In the block the handle goes before the
    // receiver, and from then on the number has to be refused.
    WQX_HWND gone = 0;
    {
        Receiver receiver;
        const WindowHandle handle(&receiver);
        gone = handle.value();
    }
    QVERIFY(!messages.post(gone, 1634, 1, 0));
}

void DialogTest::pump_delivers_what_is_pending() {
    Receiver receiver;
    const WindowHandle handle(&receiver);
    for (std::uintptr_t position : {0, 5, 7}) QVERIFY(window_messages().post(handle.value(), 1634, position, 0));
    // Posting alone delivers nothing, even within the same thread; the receiver sees the messages
    // only when the queue is worked off.
    QVERIFY(receiver.received.empty());
    window_messages().pump();
    // All three are there as soon as pump returns, without waiting. The check on the last one
    // shows that they also kept their order.
    QCOMPARE(receiver.received.size(), std::size_t{3});
    QCOMPARE(receiver.received.back().second, std::uintptr_t{7});
}

void DialogTest::arguments_data() {
    QTest::addColumn<QStringList>("args");
    // The rows need a mark for "unset", because an empty text would mean a variable that is set to
    // nothing.
    QTest::addColumn<QString>("variable");  // WQX_BENCH; "-": unset
    QTest::addColumn<QString>("bench");
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("error");
    QTest::addColumn<QStringList>("rest");
    QTest::newRow("--bench DIR") << QStringList{"--bench", "b1"} << "-"
                                 << "b1" << 0 << false << QStringList{};
    QTest::newRow("--bench=DIR") << QStringList{"--bench=b2"} << "-"
                                 << "b2" << 0 << false << QStringList{};
    QTest::newRow("the environment") << QStringList{} << "envbench"
                                     << "envbench" << 0 << false << QStringList{};
    // Both sources are given with different values, so the row shows which one is used.
    QTest::newRow("the option wins") << QStringList{"--bench", "b3"} << "envbench"
                                     << "b3" << 0 << false << QStringList{};
    QTest::newRow("a page by name") << QStringList{"--page", "format"} << "-"
                                    << "" << 2 << false << QStringList{};
    QTest::newRow("an unknown page") << QStringList{"--page=other"} << "-"
                                     << "" << 0 << true << QStringList{};
    // The option stands last with nothing after it. That is an error and not an empty folder name.
    QTest::newRow("a missing value") << QStringList{"--bench"} << "-"
                                     << "" << 0 << true << QStringList{};
    // Options the parser doesn't know are no error. They are handed on unchanged and in order,
    // value included.
    QTest::newRow("the toolkit's options are left") << QStringList{"-style", "fusion"} << "-"
                                                    << "" << 0 << false << QStringList{"-style", "fusion"};
}

void DialogTest::arguments() {
    QFETCH(QStringList, args);
    QFETCH(QString, variable);
    QFETCH(QStringList, rest);
    std::vector<std::string> list;
    for (const QString& a : args) list.push_back(a.toStdString());
    // Kept in a named string so that the pointer taken from it below stays valid during the call.
    const std::string value = variable.toStdString();
    const LaunchOptions options = ParseArguments(list, variable == u"-" ? nullptr : value.c_str());
    QTEST(QString::fromStdString(options.bench), "bench");
    QTEST(options.page, "page");
    // Only the presence of an error is compared, so its wording may change without touching the
    // table.
    QTEST(!options.error.empty(), "error");
    QStringList left;
    for (const std::string& a : options.rest) left << QString::fromStdString(a);
    QCOMPARE(left, rest);
}

void DialogTest::display_problem_data() {
    QTest::addColumn<QString>("platform");  // "-": unset
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("problem");  // empty: none
    // The offscreen platform needs no display, so a missing DISPLAY is no problem once it is
    // chosen.
    QTest::newRow("a chosen platform") << "offscreen"
                                       << "-"
                                       << "";
    QTest::newRow("nothing at all") << "-"
                                    << "-"
                                    << "DISPLAY is not set";
    QTest::newRow("a display without a server") << "-"
                                                << ":4711"
                                                << "no X server answers on display :4711";
}

void DialogTest::display_problem() {
    QFETCH(QString, platform);
    QFETCH(QString, display);
    QFETCH(QString, problem);
    // Named so that the bytes stay alive while the guards below read them through constData().
    const QByteArray p = platform.toLatin1(), d = display.toLatin1();
    const ScopedVariable a("QT_QPA_PLATFORM", platform == u"-" ? nullptr : p.constData());
    const ScopedVariable b("DISPLAY", display == u"-" ? nullptr : d.constData());
    // Always removed: in a Wayland session the variable could hide the missing X display that the
    // rows are about.
    const ScopedVariable c("WAYLAND_DISPLAY", nullptr);
    const auto found = DisplayProblem();
    QCOMPARE(found.has_value(), !problem.isEmpty());
    if (found) QVERIFY2(QString::fromStdString(*found).contains(problem), found->c_str());
}

void DialogTest::without_a_display_the_tool_commands_are_shown() {
    // Run as a process of its own, because the test is about how the program starts and ends
    // without a display. The variables are removed from a copy of the environment, so this process
    // keeps its own.
    QProcess quelbrin;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    quelbrin.setProcessEnvironment(environment);
    quelbrin.start(QStringLiteral(QUELBRIN_PATH), {QStringLiteral("--bench"), QStringLiteral("somewhere")});
    // Waits at most 30 seconds, so a console that stays open fails the test instead of hanging it.
    QVERIFY(quelbrin.waitForFinished(30000));
    QCOMPARE(quelbrin.exitCode(), 1);
    const QString text = QString::fromUtf8(quelbrin.readAllStandardError());
    QVERIFY2(text.contains(u"no display"), qPrintable(text));
    // The tool beside the console, by its real path: the commands run as printed.
    const QString tool = QFileInfo(QStringLiteral(WQXTOOL_PATH)).canonicalFilePath();
    // Each command has to appear with the tool's path and the bench folder from the command line
    // in front, so that it acts on the bench the user asked for.
    for (const char* command : {"list", "login D", "hidden read D", "partition D --mode", "iso D FILE"})
        QVERIFY2(text.contains(tool + QStringLiteral(" --bench somewhere ") + QString::fromLatin1(command)),
                 qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("xvfb-run ") + QFileInfo(QStringLiteral(QUELBRIN_PATH)).canonicalFilePath()),
             qPrintable(text));
}

// Paths and bench folders with blanks are quoted for the shell.
void DialogTest::no_display_commands_quote_what_the_shell_would_split() {
    // The bench folder and the tool's path contain a blank and the console's name doesn't, so one
    // call covers both the quoted and the plain form.
    const QString text = QString::fromStdString(NoDisplayText("no display", "my bench", "/tools dir/wqxtool", "quelbrin"));
    // Unquoted, the shell would read /tools and dir/wqxtool as two words. The line break straight
    // after list shows that nothing follows the command.
    QVERIFY2(text.contains(u"'/tools dir/wqxtool' --bench 'my bench' list\n"), qPrintable(text));
    QVERIFY2(text.contains(u"xvfb-run quelbrin --bench 'my bench')"), qPrintable(text));
}

QTEST_MAIN(DialogTest)
#include "dialog_test.moc"
