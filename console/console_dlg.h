// The main dialog: the drive selector with Refresh and Safe removal above the tab
// control with the three pages. It keeps the drive list in step with the devices the
// host reports coming and going.
#pragma once

#include <QDialog>
#include <QIcon>

#include "dialog_builder.h"
#include "window_messages.h"

namespace wqx::console {

class CPageTabCtrl;

class CConsoleDlg final : public QDialog {
    Q_OBJECT

public:
    // System commands: the About entry and the window's own.
    static constexpr unsigned SC_MINIMIZE = 0xF020;
    static constexpr unsigned SC_CLOSE = 0xF060;

    explicit CConsoleDlg(QWidget* parent = nullptr);
    ~CConsoleDlg() override;

    // Builds the dialog from its template and initialises it (once).
    void Create();
    // Create, then run modally.
    int DoModal();

    void OnSysCommand(unsigned id);
    void OnRefresh();
    void OnSelchangeDisk();
    void OnSafeRemove();

    CPageTabCtrl& TabCtrl() const { return *m_tab; }
    const ControlMap& Controls() const { return controls_; }
    WQX_HWND GetSafeHwnd() const { return handle_.value(); }

    // Escape and the window's close: with unwritten bytes in the hex editor, only when
    // the operator confirms.
    void reject() override;

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    // This desktop's windows have no system menu of the application's: the entry is
    // offered by the dialog's context menu.
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    bool OnInitDialog();
    void RefillDriveList();
    // A device the bench cannot use would only be missing from the list: its broken
    // files are named in a message box, each failure once.
    void ReportBenchFailures();
    // The template's size, or the screen's free room when that is smaller: the
    // controls keep their places and the window scrolls over them.
    void FitToScreen();

    ControlMap controls_;
    QWidget* client_ = nullptr;  // the template's controls, inside a scroll area
    CPageTabCtrl* m_tab = nullptr;
    QIcon m_hIcon;
    WindowHandle handle_{this};
    bool notified_ = false;  // registered for the volumes' notices (RegisterDiskNotification)
    bool created_ = false;
    std::size_t failures_reported_ = 0;
};

}  // namespace wqx::console
