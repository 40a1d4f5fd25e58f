// The console's resources: dialog templates (control id, class, caption, position in
// dialog units), the string table and the application icon. The data lives in
// resources.cpp; dialog_builder.h turns a template into widgets.
#pragma once

#include <cstdint>
#include <span>

namespace wqx::console {

// Resource numbers.
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr int IDD_CONSOLE_DIALOG = 102;
inline constexpr int IDR_MAINFRAME = 128;
inline constexpr int IDD_PASSWORD_PAGE = 129;
inline constexpr int IDD_HIDDEN_PAGE = 130;
inline constexpr int IDD_FORMAT_PAGE = 131;

// The system-menu entry that opens the About box.
inline constexpr unsigned IDM_ABOUTBOX = 0x0010;

// Controls without an id of their own (labels, frames).
inline constexpr int IDC_STATIC = -1;
inline constexpr int IDOK = 1;

// Main dialog (102).
inline constexpr int IDC_PAGE_TAB = 1000;
inline constexpr int IDC_BTN_REFRESH = 1002;
inline constexpr int IDC_BTN_SAFE_REMOVE = 1003;
inline constexpr int IDC_COMBO_DISK = 1004;

// Password page (129).
inline constexpr int IDC_EDIT_OLD_PASSWORD = 1005;
inline constexpr int IDC_BTN_LOGIN = 1006;
inline constexpr int IDC_BTN_LOGOUT = 1007;
inline constexpr int IDC_EDIT_NEW_PASSWORD = 1008;
inline constexpr int IDC_EDIT_HINT = 1009;
inline constexpr int IDC_BTN_CHANGE_PASSWORD = 1010;
inline constexpr int IDC_BTN_RECALL_HINT = 1011;
inline constexpr int IDC_BTN_CLEAR_PASSWORD = 1012;
inline constexpr int IDC_BTN_GET_SERIAL = 1013;
inline constexpr int IDC_BTN_ENABLE_READ_ONLY = 1014;
inline constexpr int IDC_BTN_DISABLE_READ_ONLY = 1015;
inline constexpr int IDC_STATIC_SERIAL = 1036;
inline constexpr int IDC_EDIT_SERIAL = 1037;
inline constexpr int IDC_EDIT_LUN = 1038;

// Hidden area page (130).
inline constexpr int IDC_HEX_EDIT = 1030;
inline constexpr int IDC_EDIT_LENGTH = 1031;
inline constexpr int IDC_BTN_WRITE = 1032;
inline constexpr int IDC_EDIT_LBA = 1033;
inline constexpr int IDC_BTN_READ = 1034;

// Format page (131).
inline constexpr int IDC_EDIT_SECURITY_MB = 1006;
inline constexpr int IDC_EDIT_CDROM_MB = 1007;
inline constexpr int IDC_EDIT_HIDDEN_MB = 1008;
inline constexpr int IDC_COMBO_MODE = 1014;
inline constexpr int IDC_CHECK_HIDDEN = 1015;
inline constexpr int IDC_PROGRESS_FORMAT = 1017;
inline constexpr int IDC_EDIT_ISO_PATH = 1018;
inline constexpr int IDC_BTN_BROWSE = 1019;
inline constexpr int IDC_BTN_UPDATE_ISO = 1020;
inline constexpr int IDC_PROGRESS_ISO = 1021;
inline constexpr int IDC_COMBO_PARTITION = 1022;
inline constexpr int IDC_BTN_REFORMAT = 1023;
inline constexpr int IDC_EDIT_PUBLIC_MB = 1028;
inline constexpr int IDC_BTN_FORMAT = 1029;
inline constexpr int IDC_EDIT_TOTAL_MB = 1035;

enum class ControlClass : std::uint8_t {
    PushButton,
    DefPushButton,
    Edit,
    GroupBox,
    Static,
    StaticIcon,
    ComboBox,
    CheckBox,
    ProgressBar,
    TabControl,
};

// Style bits of a control, as far as they change what a widget does.
enum ControlStyle : std::uint32_t {
    kNoStyle = 0,
    kPassword = 1u << 0,  // masked input
    kReadOnly = 1u << 1,
    kMultiLine = 1u << 2,
    kSorted = 1u << 3,        // combo box keeps its list in alphabetical order
    kDropDownList = 1u << 4,  // combo box without an edit field
    kDropDown = 1u << 5,      // combo box with an edit field
    kNoPrefix = 1u << 6,      // '&' in a static text is shown as it is
    kTabStop = 1u << 7,
    kBorder = 1u << 8,
    kVScroll = 1u << 9,
    kHScroll = 1u << 10,
};

struct ControlTemplate {
    int id = IDC_STATIC;
    ControlClass kind = ControlClass::Static;
    const char* caption = "";          // UTF-8
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    std::uint32_t style = kNoStyle;
};

enum class DialogKind : std::uint8_t {
    Popup,  // a top-level window with caption, system menu and modal frame
    Child,  // a page inside another window: no caption, no border, created hidden
};

struct DialogTemplate {
    int id = 0;
    DialogKind kind = DialogKind::Popup;
    const char* caption = "";  // UTF-8
    const char* font_face = "";
    int font_points = 9;
    int cx = 0, cy = 0;  // dialog units
    std::span<const ControlTemplate> controls;
};

// The template with resource number `id`; throws std::out_of_range for an unknown id.
const DialogTemplate& FindDialogTemplate(int id);

// String table entries (UTF-8); an empty text for an unknown id.
const char* LoadResourceString(int id);

// The application icon (IDR_MAINFRAME) as XPM images, 32 x 32 and 16 x 16, 16 colours.
std::span<const char* const> IconImage32();
std::span<const char* const> IconImage16();

}  // namespace wqx::console
