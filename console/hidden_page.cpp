#include "hidden_page.h"

#include <climits>
#include <new>
#include <vector>

#include "dialog_text.h"
#include "disk_letter.h"
#include "hex_edit.h"
#include "prompts.h"
#include "resource.h"
#include "wqx/reserved.h"

namespace wqx::console {

namespace {

constexpr int kNumberChars = 15;
constexpr int kSectorBytes = static_cast<int>(WQX_SECTOR_SIZE);
// The editor counts its bytes in an int.
constexpr int kMaxSectors = INT_MAX / kSectorBytes;

}  // namespace

CHiddenPage::CHiddenPage(QWidget* parent) : DialogPage(IDD_HIDDEN_PAGE, parent) {}

std::map<int, ControlFactory> CHiddenPage::CustomControls() {
    return {{IDC_HEX_EDIT, [this](const ControlTemplate&, QWidget* parent) {
                 hex_edit_ = new CHexEdit(parent);
                 return static_cast<QWidget*>(hex_edit_);
             }}};
}

bool CHiddenPage::OnInitDialog() {
    OnClicked(IDC_BTN_READ, &CHiddenPage::OnRead);
    OnClicked(IDC_BTN_WRITE, &CHiddenPage::OnWrite);
    ShowBytes(std::vector<std::uint8_t>(WQX_SECTOR_SIZE, 0));
    return true;
}

void CHiddenPage::ShowBytes(const std::vector<std::uint8_t>& bytes) {
    hex_edit_->LoadBuffer(bytes.data(), static_cast<int>(bytes.size()));
    loaded_ = hex_edit_->Bytes();
    hex_edit_->ShowColumns(true, true, true, true);
    hex_edit_->Repaint();
}

bool CHiddenPage::HasUnwrittenEdits() const { return hex_edit_->Bytes() != loaded_; }

bool CHiddenPage::ReadRun(Run& run, const QString& no_length_message) {
    run.lba = static_cast<std::uint32_t>(ParseDecimal(GetDlgItemText(Controls(), IDC_EDIT_LBA, kNumberChars)));
    run.sectors = ParseDecimal(GetDlgItemText(Controls(), IDC_EDIT_LENGTH, kNumberChars));
    if (run.sectors < 1) {
        ShowMessageBox(this, no_length_message);
        return false;
    }
    // Tested before the multiplication, so the byte count fits the int the editor takes; with
    // 512-byte sectors the limit is 4194303.
    if (run.sectors <= kMaxSectors) {
        // A failed allocation ends in the same message as a count above the limit.
        try {
            run.buffer.assign(static_cast<std::size_t>(run.sectors) * WQX_SECTOR_SIZE, 0);
            return true;
        } catch (const std::bad_alloc&) {
        }
    }
    ShowMessageBox(this, QStringLiteral("The Length is too large, please input a smaller Length"));
    return false;
}

void CHiddenPage::OnRead() {
    Run run;
    if (!ReadRun(run, QStringLiteral("Please input a Length for Read"))) return;
    // Zero means failure; the editor then keeps the bytes it showed before.
    if (ReadHiddenArea(g_cDiskLetter, run.lba, static_cast<std::uint32_t>(run.sectors), run.buffer.data()) == 0) {
        ShowMessageBox(this, QStringLiteral("Read Reserve Area Fail"));
        return;
    }
    ShowBytes(run.buffer);
}

// The editor's bytes from the start, cut to the run or followed by zeros.
void CHiddenPage::OnWrite() {
    Run run;
    if (!ReadRun(run, QStringLiteral("Please input a Length for Write"))) return;
    hex_edit_->ReadBuffer(run.buffer.data(), static_cast<int>(run.buffer.size()));
    if (WriteHiddenArea(g_cDiskLetter, run.lba, static_cast<std::uint32_t>(run.sectors), run.buffer.data()) == 0) {
        ShowMessageBox(this, QStringLiteral("Write Reserve Area Fail"));
        return;
    }
    // Shows the run as it was written, with the cut or the added zeros.
    ShowBytes(run.buffer);
}

}  // namespace wqx::console
