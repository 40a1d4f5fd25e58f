#include "format_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QProgressBar>

#include <algorithm>
#include <array>

#include "dialog_text.h"
#include "disk_letter.h"
#include "library.h"
#include "prompts.h"
#include "resource.h"
#include "wqx/cdrom.h"
#include "wqx/codes.h"
#include "wqx/partition.h"

namespace wqx::console {

namespace {

constexpr int kSizeChars = 63;
constexpr int kPathChars = 259;
// 2048 sectors to the megabyte means sectors of 512 bytes.
constexpr std::uint32_t kSectorsPerMb = 2048;

// Index = the region the re-format takes; the sorted list keeps this order.
constexpr std::array<const char*, 3> kPartitions{"Independant-Lun", "Public Disk", "Security Disk"};

QString Megabytes(std::uint32_t sectors) {
    // Divided as double to keep the fraction: 205824 sectors give "100.50".
    return QString::asprintf("%.2f", sectors / static_cast<double>(kSectorsPerMb));
}

}  // namespace

CFormatPage::CFormatPage(QWidget* parent) : DialogPage(IDD_FORMAT_PAGE, parent) {}

bool CFormatPage::OnInitDialog() {
    OnClicked(IDC_BTN_FORMAT, &CFormatPage::OnFormat);
    OnClicked(IDC_BTN_BROWSE, &CFormatPage::OnBrowse);
    OnClicked(IDC_BTN_UPDATE_ISO, &CFormatPage::OnUpdateIso);
    OnClicked(IDC_BTN_REFORMAT, &CFormatPage::OnReFormat);
    // Until an action has been started, a progress message moves neither bar.
    progress_target_ = kNoBar;
    Item<QProgressBar>(IDC_PROGRESS_FORMAT)->setRange(0, 10);
    Item<QProgressBar>(IDC_PROGRESS_ISO)->setRange(0, 100);
    return true;
}

// Shown as a page: refreshed. A spontaneous show is the window coming back from being
// minimised, which keeps what was typed.
void CFormatPage::showEvent(QShowEvent* e) {
    DialogPage::showEvent(e);
    if (!e->spontaneous()) Refresh();
}

void CFormatPage::Refresh() {
    Item<QCheckBox>(IDC_CHECK_HIDDEN)->setChecked(false);
    QComboBox* modes = Item<QComboBox>(IDC_COMBO_MODE);
    // The lists are refilled at each refresh; without the reset every showing of the page would
    // add the entries again.
    ResetContent(modes);
    // An entry's position has to equal its mode number, because SetCurSel below and GetCurSel in
    // OnFormat use the one as the other.
    for (int mode = 0; mode < WQX_MODE_COUNT; ++mode) AddString(modes, QString::fromLatin1(GetPartitionModeText(mode)));
    QComboBox* partitions = Item<QComboBox>(IDC_COMBO_PARTITION);
    ResetContent(partitions);
    for (const char* text : kPartitions) AddString(partitions, QString::fromLatin1(text));

    std::uint32_t total = 0, pub = 0, security = 0, cdrom = 0, hidden = 0;
    std::uint8_t write_protect = 0;
    const int mode = library::Partition().GetDiskCurrentMode(&total, &pub, &security, &cdrom, &hidden, &write_protect,
                                                             g_cDiskLetter);
    // A mode that is negative or has no entry leaves the box without a selection, and OnFormat
    // then does nothing.
    if (mode < 0 || mode >= modes->count()) return;
    SetCurSel(modes, mode);
    SetDlgItemText(Controls(), IDC_EDIT_TOTAL_MB, Megabytes(total));
    SetDlgItemText(Controls(), IDC_EDIT_PUBLIC_MB, Megabytes(pub));
    SetDlgItemText(Controls(), IDC_EDIT_SECURITY_MB, Megabytes(security));
    SetDlgItemText(Controls(), IDC_EDIT_CDROM_MB, Megabytes(cdrom));
    SetDlgItemText(Controls(), IDC_EDIT_HIDDEN_MB, Megabytes(hidden));
    // The box was cleared at the top, so it ends up checked only for a drive that has a hidden
    // area.
    if (hidden != 0) Item<QCheckBox>(IDC_CHECK_HIDDEN)->setChecked(true);
}

// Whole megabytes as typed (100.50 counts as 100), in sectors.
std::uint32_t CFormatPage::FieldSectors(int id) const {
    // A size does not survive the round trip with its fraction: 205824 sectors are shown as 100.50
    // and read back as 100 * 2048 = 204800.
    return static_cast<std::uint32_t>(ParseDecimal(GetDlgItemText(Controls(), id, kSizeChars))) * kSectorsPerMb;
}

void CFormatPage::OnFormat() {
    progress_target_ = kFormatBar;
    const int mode = GetCurSel(Item<QComboBox>(IDC_COMBO_MODE));
    // A hidden area needs both the tick and a text in its field; otherwise 0 sectors are asked
    // for, whatever the field holds.
    const bool hidden_wanted = Item<QCheckBox>(IDC_CHECK_HIDDEN)->isChecked() &&
                               !GetDlgItemText(Controls(), IDC_EDIT_HIDDEN_MB, kSizeChars).isEmpty();
    const std::uint32_t hidden = hidden_wanted ? FieldSectors(IDC_EDIT_HIDDEN_MB) : 0;
    if (mode < 0) return;
    const unsigned result = library::Partition().SetDiskCurrentMode(
        FieldSectors(IDC_EDIT_PUBLIC_MB), FieldSectors(IDC_EDIT_SECURITY_MB), FieldSectors(IDC_EDIT_CDROM_MB), hidden,
        mode, g_cDiskLetter, GetSafeHwnd());
    // The outcome of a format is the return value and is shown here, while that of an image update
    // arrives as a message.
    ShowMessageBox(this, QString::fromLatin1(GetPartitionResultText(result)));
}

void CFormatPage::OnBrowse() {
    const std::optional<QString> path =
        GetOpenFileName({this, QStringLiteral("ISO Files (*.ISO)|*.ISO|All Files(*.*)|*.*||"), QString()});
    // A cancelled file dialog gives no path, and the one in the field stays.
    if (path) SetDlgItemText(Controls(), IDC_EDIT_ISO_PATH, *path);
}

// The image goes to the device on the library's worker thread; its outcome arrives as
// messages. With no drive chosen nothing happens.
void CFormatPage::OnUpdateIso() {
    const QByteArray path = QFile::encodeName(GetDlgItemText(Controls(), IDC_EDIT_ISO_PATH, kPathChars));
    SetProgress(IDC_PROGRESS_ISO, 0);
    progress_target_ = kIsoBar;
    iso_failed_ = false;
    if (g_cDiskLetter != 0) UpdateISO(path.constData(), 0, g_cDiskLetter, GetSafeHwnd());
}

void CFormatPage::OnReFormat() {
    const int index = GetCurSel(Item<QComboBox>(IDC_COMBO_PARTITION));
    // The index is passed on as the region to re-format, so -1 must not get through.
    if (index < 0) {
        ShowMessageBox(this, QStringLiteral("Please choose a partition to re-format"));
        return;
    }
    // The position in kPartitions is the region number: "Public Disk" is 1.
    const int result = library::Partition().ReFormatPartition(g_cDiskLetter, index);
    ShowMessageBox(this, QString::fromLatin1(GetReFormatResultText(result)), QStringLiteral("Re-Format"));
}

bool CFormatPage::event(QEvent* e) {
    if (e->type() == WindowMessageEvent::EventType()) {
        OnWindowMessage(static_cast<const WindowMessageEvent&>(*e));
        // Window messages stop here, including those OnWindowMessage ignores; other events go on
        // to the base class.
        return true;
    }
    return DialogPage::event(e);
}

void CFormatPage::OnWindowMessage(const WindowMessageEvent& m) {
    switch (m.message()) {
    case WM_ISO_UPDATE_SUCCESS:
        ShowMessageBox(this, QStringLiteral("Update ISO success, please re-plug device"));
        break;
    case WM_ISO_UPDATE_FAIL:
        iso_failed_ = true;
        SetProgress(IDC_PROGRESS_ISO, 0);
        ShowMessageBox(this, QStringLiteral("Update ISO Fail, Please try again"));
        break;
    case WM_TASK_PROGRESS:
        if (progress_target_ == kFormatBar) SetProgress(IDC_PROGRESS_FORMAT, m.wparam());
        if (progress_target_ == kIsoBar && !iso_failed_) SetProgress(IDC_PROGRESS_ISO, m.wparam());
        break;
    default:
        break;
    }
}

// A position outside the bar's range stands at the nearer end.
void CFormatPage::SetProgress(int id, std::uintptr_t position) {
    QProgressBar* bar = Item<QProgressBar>(id);
    // Clamped while still unsigned and only then narrowed, so a huge value cannot turn into a
    // negative int. On the format bar, with its range of 0 to 10, a position of 15 stands at 10.
    // The casts need a range that is not negative, and both bars start at 0.
    bar->setValue(static_cast<int>(std::clamp<std::uintptr_t>(position, static_cast<std::uintptr_t>(bar->minimum()),
                                                              static_cast<std::uintptr_t>(bar->maximum()))));
}

}  // namespace wqx::console
