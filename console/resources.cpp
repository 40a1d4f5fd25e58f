// Dialog templates, strings and the application icon of the console.
#include <array>
#include <stdexcept>
#include <string>

#include "resource.h"

namespace wqx::console {

namespace {

using C = ControlClass;

// Buttons take part in tab order and need no other style bit.
constexpr std::uint32_t kButton = kTabStop;
// The base for single-line edits; a row adds kPassword or kReadOnly to it with |. For a password
// field that gives 0x100 | 0x80 | 0x01 = 0x181.
constexpr std::uint32_t kField = kBorder | kTabStop;  // edits scroll horizontally as text is typed

// Columns are id, class, caption, x, y, cx, cy and style; a row without a style gets kNoStyle. The
// tab control fills the dialog below the top row: 30 + 409 = 439, the dialog height given in
// kDialogs, so change both together. The disk box's 192 units reach far below the tab control's
// top edge, because a combo box height in such a template includes its dropped list. The list is
// sorted, so an entry's index need not match the order in which it was added.
constexpr std::array kMainControls{
    ControlTemplate{IDC_PAGE_TAB, C::TabControl, "Tab1", 0, 30, 498, 409},
    ControlTemplate{IDC_STATIC, C::GroupBox, "访问磁盘", 0, 0, 115, 29},
    ControlTemplate{IDC_COMBO_DISK, C::ComboBox, "", 5, 11, 64, 192, kDropDownList | kSorted | kVScroll | kTabStop},
    ControlTemplate{IDC_BTN_REFRESH, C::PushButton, "刷新", 69, 11, 41, 16, kButton},
    ControlTemplate{IDC_BTN_SAFE_REMOVE, C::PushButton, "安全删除", 120, 11, 52, 16, kButton},
};

// The icon and both text lines share IDC_STATIC, so an id cannot single one of them out. Only the
// OK button has an id of its own.
constexpr std::array kAboutControls{
    ControlTemplate{IDC_STATIC, C::StaticIcon, "", 11, 17, 20, 20},
    ControlTemplate{IDC_STATIC, C::Static, "Quelbrin Version 1.0", 40, 10, 119, 8, kNoPrefix},
    ControlTemplate{IDC_STATIC, C::Static, "Device test console", 40, 25, 119, 8},
    ControlTemplate{IDOK, C::DefPushButton, "确定", 178, 7, 50, 14, kButton},
};

// Control ids are unique within one dialog only: 1006 is the login button here and the security
// size field on the format page, and 1007, 1008, 1014 and 1015 are shared in the same way. Look a
// control up inside its own page. Both password fields are masked, while the hint is shown as
// typed. The serial number label has its own id, unlike the plain labels, so code can address it.
constexpr std::array kPasswordControls{
    ControlTemplate{IDC_STATIC, C::Static, "密码", 17, 41, 52, 8},
    ControlTemplate{IDC_EDIT_OLD_PASSWORD, C::Edit, "", 91, 41, 61, 14, kField | kPassword},
    ControlTemplate{IDC_BTN_LOGIN, C::PushButton, "登录", 16, 76, 65, 14, kButton},
    ControlTemplate{IDC_BTN_LOGOUT, C::PushButton, "注销", 100, 76, 68, 14, kButton},
    ControlTemplate{IDC_EDIT_NEW_PASSWORD, C::Edit, "", 18, 111, 61, 14, kField | kPassword},
    ControlTemplate{IDC_EDIT_HINT, C::Edit, "", 18, 144, 61, 14, kField},
    ControlTemplate{IDC_BTN_CHANGE_PASSWORD, C::PushButton, "修改密码", 100, 110, 68, 14, kButton},
    ControlTemplate{IDC_BTN_RECALL_HINT, C::PushButton, "找回密码提示", 100, 144, 70, 14, kButton},
    ControlTemplate{IDC_BTN_CLEAR_PASSWORD, C::PushButton, "清除密码", 100, 189, 62, 14, kButton},
    ControlTemplate{IDC_STATIC_SERIAL, C::Static, "序列号:", 219, 41, 61, 12},
    ControlTemplate{IDC_EDIT_SERIAL, C::Edit, "", 219, 54, 85, 16, kField},
    ControlTemplate{IDC_BTN_GET_SERIAL, C::PushButton, "获取序列号", 219, 76, 65, 14, kButton},
    ControlTemplate{IDC_STATIC, C::Static, "Lun :", 199, 101, 22, 10},
    ControlTemplate{IDC_EDIT_LUN, C::Edit, "", 227, 100, 50, 12, kField},
    ControlTemplate{IDC_BTN_ENABLE_READ_ONLY, C::PushButton, "启用只读", 220, 117, 65, 14, kButton},
    ControlTemplate{IDC_BTN_DISABLE_READ_ONLY, C::PushButton, "禁用只读", 220, 139, 65, 14, kButton},
};

// The hex field spells out its styles instead of using kField, because it is multi-line and needs
// both scroll bars. It ends at 0 + 269, exactly where the labels begin, so making it taller would
// cover them; the lowest buttons end at 281 + 13 = 294 of the page's 298 units.
constexpr std::array kHiddenControls{
    ControlTemplate{IDC_HEX_EDIT, C::Edit, "", 14, 0, 338, 269, kMultiLine | kVScroll | kHScroll | kBorder | kTabStop},
    ControlTemplate{IDC_STATIC, C::Static, "隐藏LBA", 15, 269, 42, 9},
    ControlTemplate{IDC_STATIC, C::Static, "长度(Length)", 78, 269, 52, 8},
    ControlTemplate{IDC_EDIT_LBA, C::Edit, "", 14, 281, 46, 12, kField},
    ControlTemplate{IDC_EDIT_LENGTH, C::Edit, "", 78, 281, 23, 12, kField},
    ControlTemplate{IDC_BTN_READ, C::PushButton, "读", 118, 281, 46, 13, kButton},
    ControlTemplate{IDC_BTN_WRITE, C::PushButton, "写", 171, 281, 46, 13, kButton},
};

// The mode box is not sorted, so its entries keep the order in which they are added and an index
// can stand for a mode. The partition box is sorted and has an edit field, so its text may also be
// typed and its indexes follow the alphabet. The four size fields are 41 wide with "MB" just
// behind: the first ends at 27 + 41 = 68 and its label starts at 70. The hidden size has a check
// box as its heading where the other three have plain labels.
constexpr std::array kFormatControls{
    ControlTemplate{IDC_STATIC, C::GroupBox, "格式选项", 23, 7, 348, 104},
    ControlTemplate{IDC_STATIC, C::Static, "量产类型", 24, 19, 39, 11},
    ControlTemplate{IDC_COMBO_MODE, C::ComboBox, "", 66, 17, 190, 86, kDropDownList | kVScroll | kTabStop},
    ControlTemplate{IDC_STATIC, C::Static, "总容量:", 28, 34, 36, 8},
    ControlTemplate{IDC_EDIT_TOTAL_MB, C::Edit, "", 66, 32, 59, 12, kField | kReadOnly},
    ControlTemplate{IDC_STATIC, C::Static, "MB", 126, 33, 13, 11},
    ControlTemplate{IDC_STATIC, C::Static, "Public", 28, 50, 24, 10},
    ControlTemplate{IDC_STATIC, C::Static, "Security", 96, 50, 32, 10},
    ControlTemplate{IDC_STATIC, C::Static, "CDROM", 161, 50, 32, 10},
    ControlTemplate{IDC_CHECK_HIDDEN, C::CheckBox, "Hidden", 227, 49, 41, 10, kTabStop},
    ControlTemplate{IDC_EDIT_PUBLIC_MB, C::Edit, "", 27, 61, 41, 12, kField},
    ControlTemplate{IDC_EDIT_SECURITY_MB, C::Edit, "", 95, 61, 41, 12, kField},
    ControlTemplate{IDC_EDIT_CDROM_MB, C::Edit, "", 161, 61, 41, 12, kField},
    ControlTemplate{IDC_EDIT_HIDDEN_MB, C::Edit, "", 227, 61, 41, 12, kField},
    ControlTemplate{IDC_STATIC, C::Static, "MB", 70, 61, 13, 11},
    ControlTemplate{IDC_STATIC, C::Static, "MB", 138, 61, 13, 11},
    ControlTemplate{IDC_STATIC, C::Static, "MB", 205, 61, 13, 11},
    ControlTemplate{IDC_STATIC, C::Static, "MB", 270, 61, 13, 11},
    ControlTemplate{IDC_PROGRESS_FORMAT, C::ProgressBar, "Progress1", 27, 86, 241, 15, kBorder},
    ControlTemplate{IDC_BTN_FORMAT, C::PushButton, "格式化", 278, 85, 82, 16, kButton},
    ControlTemplate{IDC_STATIC, C::GroupBox, "更新ISO", 24, 115, 348, 69},
    ControlTemplate{IDC_EDIT_ISO_PATH, C::Edit, "", 28, 128, 180, 12, kField},
    ControlTemplate{IDC_BTN_BROWSE, C::PushButton, "...", 209, 128, 17, 12, kButton},
    ControlTemplate{IDC_PROGRESS_ISO, C::ProgressBar, "Progress2", 31, 158, 241, 15, kBorder},
    ControlTemplate{IDC_BTN_UPDATE_ISO, C::PushButton, "更新ISO", 280, 157, 82, 16, kButton},
    ControlTemplate{IDC_STATIC, C::GroupBox, "ReFormat Part", 25, 187, 346, 32},
    ControlTemplate{IDC_COMBO_PARTITION, C::ComboBox, "", 31, 200, 97, 46, kDropDown | kSorted | kVScroll | kTabStop},
    ControlTemplate{IDC_BTN_REFORMAT, C::PushButton, "ReFormat", 147, 199, 77, 13, kButton},
};

// Each entry holds only a span over its control array, so the arrays must stay in static storage
// and be defined above. Dialog units scale with the font, so changing a face or point size resizes
// the whole dialog. The child pages, at most 393 x 298, fit within the main dialog's tab control
// of 498 x 409.
constexpr std::array kDialogs{
    DialogTemplate{IDD_ABOUTBOX, DialogKind::Popup, "关于 Quelbrin", "宋体", 9, 235, 55, kAboutControls},
    DialogTemplate{IDD_CONSOLE_DIALOG, DialogKind::Popup, "", "宋体", 9, 498, 439, kMainControls},
    DialogTemplate{IDD_PASSWORD_PAGE, DialogKind::Child, "", "Arial", 10, 314, 256, kPasswordControls},
    DialogTemplate{IDD_HIDDEN_PAGE, DialogKind::Child, "", "Arial", 10, 392, 298, kHiddenControls},
    DialogTemplate{IDD_FORMAT_PAGE, DialogKind::Child, "", "Arial", 10, 393, 259, kFormatControls},
};

// A USB stick: connector on the left, blue body with a label and a light.
constexpr const char* kIcon32[] = {
    "32 32 8 1",
    ". c None",
    "k c #000000",
    "g c #808080",
    "s c #C0C0C0",
    "w c #FFFFFF",
    "b c #000080",
    "B c #0000FF",
    "y c #FFFF00",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "..........kkkkkkkkkkkkkkkkkkkkk.",
    "..........kBBBBBBBBBBBBBBBBBBBk.",
    "..........kBBBBBBBBBBBBBBBBBBBk.",
    ".kkkkkkkkkkBBBwwwwwwwwwwwwBBBBk.",
    ".ksssssssskBBBwwwwwwwwwwwwByyBk.",
    ".ksssssssskBBBwggggggggggwByyBk.",
    ".ksskkskkskBBBwwwwwwwwwwwwBBBBk.",
    ".ksskkskkskBBBwgggggggwwwwBBBBk.",
    ".ksssssssskBBBwwwwwwwwwwwwBBBBk.",
    ".ksssssssskBBBwwwwwwwwwwwwBBBBk.",
    ".ksssssssskBBBBBBBBBBBBBBBBBBBk.",
    ".ksssssssskBBBBBBBBBBBBBBBBBBBk.",
    ".kkkkkkkkkkbbbbbbbbbbbbbbbbbbbk.",
    "..........kbbbbbbbbbbbbbbbbbbbk.",
    "..........kbbbbbbbbbbbbbbbbbbbk.",
    "..........kkkkkkkkkkkkkkkkkkkkk.",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
};
// XPM data: the header gives width, height, colour count and characters per pixel, then come 8
// colour lines and 16 pixel rows, 1 + 8 + 16 = 25 strings. An added colour or row must be counted
// in the header too.
constexpr const char* kIcon16[] = {
    "16 16 8 1",        ". c None",         "k c #000000",      "g c #808080",      "s c #C0C0C0",
    "w c #FFFFFF",      "b c #000080",      "B c #0000FF",      "y c #FFFF00",      "................",
    "................", "................", "................", ".....kBBBBBBBBBk", ".....kBBBBBBBBBk",
    "ksssskBwggggwBBk", "ksksskBwwwwwwBBk", "ksssskBwwwwwwBBk", "ksssskBBBBBBBBBk", ".....kbbbbbbbbbk",
    ".....kbbbbbbbbbk", "................", "................", "................", "................",
};
}  // namespace

// The returned reference points into static data, so callers may keep it for the life of the
// program.
const DialogTemplate& FindDialogTemplate(int id) {
    // Iterates by reference, as a copy would leave the returned reference dangling. The first
    // match wins, so dialog ids must be unique.
    for (const DialogTemplate& t : kDialogs)
        if (t.id == id) return t;
    // A resource number that belongs to no dialog ends here too: IDR_MAINFRAME gives "no dialog
    // template 128".
    throw std::out_of_range("no dialog template " + std::to_string(id));
}

// Never returns null, so the result can be converted without a check. The '&' marks the menu
// entry's shortcut letter.
const char* LoadResourceString(int id) { return id == IDS_ABOUTBOX ? "关于 Quelbrin(&A)..." : ""; }

// The span takes its length from the array: 1 header, 8 colours and 32 rows make 41 strings.
std::span<const char* const> IconImage32() { return kIcon32; }
std::span<const char* const> IconImage16() { return kIcon16; }

}  // namespace wqx::console
