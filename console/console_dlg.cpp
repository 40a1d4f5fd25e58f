#include "console_dlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <string>
#include <vector>

#include "about_box.h"
#include "app_icon.h"
#include "dialog_text.h"
#include "disk_letter.h"
#include "hidden_page.h"
#include "page_tab_ctrl.h"
#include "prompts.h"
#include "resource.h"
#include "wqx/access.h"
#include "wqx/codes.h"
#include "wqx/host.h"

namespace wqx::console {

namespace {

// One place for each letter from A to Z; the letters are read by count, not up to a terminator.
constexpr int kLetterBufferSize = 26;

}  // namespace

CConsoleDlg::CConsoleDlg(QWidget* parent) : QDialog(parent), m_hIcon(AppIcon()) {}

CConsoleDlg::~CConsoleDlg() {
    if (notified_) RegisterDiskNotification(0, GetSafeHwnd());
}

void CConsoleDlg::Create() {
    if (created_) return;
    created_ = true;
    client_ = new QWidget;
    controls_ = BuildDialog(*client_, FindDialogTemplate(IDD_CONSOLE_DIALOG),
                            {{IDC_PAGE_TAB, [this](const ControlTemplate&, QWidget* parent) {
                                  m_tab = new CPageTabCtrl(parent);
                                  return static_cast<QWidget*>(m_tab);
                              }}});
    setWindowTitle(client_->windowTitle());
    setFont(client_->font());
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(client_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    FitToScreen();
    OnInitDialog();
}

void CConsoleDlg::FitToScreen() {
    const QScreen* shown_on = screen();
    QSize size = client_->size();
    if (shown_on != nullptr) {
        const QSize room = shown_on->availableGeometry().size() - (frameGeometry().size() - geometry().size());
        // Scrolling one way takes a scroll bar's room the other way.
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        if (size.height() > room.height()) size.rwidth() += bar;
        if (size.width() > room.width()) size.rheight() += bar;
        size = size.boundedTo(room);
    }
    setFixedSize(size);
}

void CConsoleDlg::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (!e->spontaneous()) FitToScreen();
}

int CConsoleDlg::DoModal() {
    Create();
    return exec();
}

bool CConsoleDlg::OnInitDialog() {
    setWindowIcon(m_hIcon);
    connect(controls_.Get<QAbstractButton>(IDC_BTN_REFRESH), &QAbstractButton::clicked, this, &CConsoleDlg::OnRefresh);
    connect(controls_.Get<QAbstractButton>(IDC_BTN_SAFE_REMOVE), &QAbstractButton::clicked, this,
            &CConsoleDlg::OnSafeRemove);
    // Only a choice of the operator's: a refill selects by itself.
    connect(controls_.Get<QComboBox>(IDC_COMBO_DISK), &QComboBox::activated, this, &CConsoleDlg::OnSelchangeDisk);

    m_tab->InsertItem(0, QStringLiteral("Password"));
    m_tab->InsertItem(1, QStringLiteral("Hidden R/W"));
    m_tab->InsertItem(2, QStringLiteral("Format Function"));
    m_tab->Init();

    // The host tells registered windows about volumes that come and go.
    RegisterDiskNotification(1, GetSafeHwnd());
    notified_ = true;
    RefillDriveList();
    return true;
}

void CConsoleDlg::OnSysCommand(unsigned id) {
    // The low four bits of a system command do not belong to its id: 0xF063 becomes 0xF060, which
    // is SC_CLOSE.
    switch (id & 0xFFF0) {
    case IDM_ABOUTBOX: {
        CAboutBox about(this);
        RunModal(about);
        break;
    }
    case SC_CLOSE:
        // Ends the modal loop, so DoModal returns and the application with it.
        reject();
        break;
    case SC_MINIMIZE:
        showMinimized();
        break;
    default:
        break;
    }
}

void CConsoleDlg::contextMenuEvent(QContextMenuEvent* e) {
    const QString text = QString::fromUtf8(LoadResourceString(IDS_ABOUTBOX));
    if (text.isEmpty()) return;
    QMenu menu(this);
    menu.addAction(text, this, [this] { OnSysCommand(IDM_ABOUTBOX); });
    menu.exec(e->globalPos());
}

void CConsoleDlg::OnRefresh() { RefillDriveList(); }

void CConsoleDlg::RefillDriveList() {
    char letters[kLetterBufferSize] = {};
    // A negative result counts as no drives and one above 26 is cut, so the loop below stays
    // inside letters.
    const int n = std::clamp(GetSysInfo(letters, nullptr, nullptr), 0, kLetterBufferSize);
    QComboBox* drives = controls_.Get<QComboBox>(IDC_COMBO_DISK);
    ResetContent(drives);
    for (int i = 0; i < n; ++i) AddString(drives, QString(QChar::fromLatin1(letters[i])));
    ReportBenchFailures();
    if (n == 0) return;
    // Setting the selection in code does not emit activated, so the handler is called by hand on
    // the next line.
    SetCurSel(drives, 0);
    OnSelchangeDisk();
}

void CConsoleDlg::ReportBenchFailures() {
    std::string joined(WQXGetBenchFailures(nullptr, 0), '\0');
    if (!joined.empty()) WQXGetBenchFailures(joined.data(), static_cast<std::uint32_t>(joined.size() + 1));
    const QStringList failures = QString::fromStdString(joined).split(u'\n', Qt::SkipEmptyParts);
    if (static_cast<std::size_t>(failures.size()) <= failures_reported_) return;
    QString text = QStringLiteral("A device on the bench cannot be used:");
    for (auto i = static_cast<qsizetype>(failures_reported_); i < failures.size(); ++i)
        text += QLatin1Char('\n') + failures[i];
    failures_reported_ = static_cast<std::size_t>(failures.size());
    ShowMessageBox(this, text);
}

void CConsoleDlg::OnSelchangeDisk() {
    const QComboBox* drives = controls_.Get<QComboBox>(IDC_COMBO_DISK);
    const int index = GetCurSel(drives);
    // Without a selection the letter stays as it was.
    if (index < 0) return;
    g_cDiskLetter = drives->itemText(index).front().toLatin1();
    if (m_tab != nullptr) m_tab->RefreshCurrentPage();
}

// The device's disappearance is seen through the device-change notification.
void CConsoleDlg::OnSafeRemove() {
    if (g_cDiskLetter == 0) {
        ShowMessageBox(this, QStringLiteral("Please re-Select the DiskLetter Again"));
        return;
    }
    SafeRemoveDisk(g_cDiskLetter);
}

void CConsoleDlg::reject() {
    if (m_tab != nullptr && m_tab->HiddenPage().HasUnwrittenEdits() &&
        !AskYesNo(this, QStringLiteral("The Hidden R/W page holds changes that are not written to the device.\n"
                                       "Close the console and lose them?")))
        return;
    QDialog::reject();
}

bool CConsoleDlg::event(QEvent* e) {
    if (e->type() == WindowMessageEvent::EventType()) {
        if (static_cast<const WindowMessageEvent&>(*e).message() == WQX_WM_DEVICECHANGE) {
            RefillDriveList();
            // A refill that found drives has already refreshed the page through OnSelchangeDisk;
            // this call covers the empty list, where RefillDriveList returns early.
            if (m_tab != nullptr) m_tab->RefreshCurrentPage();
        }
        // Window messages end here, including those the dialog has no use for.
        return true;
    }
    return QDialog::event(e);
}

}  // namespace wqx::console
