// Internal to the stand-in: the control classes (STATIC, EDIT, BUTTON) and what the dialog
// manager asks of them. The program sees only the messages of the historic platform.
#pragma once
#include "platform/layer.h"
#if defined(SWEET_LAYER) && SWEET_LAYER < SWEET_LAYER_CONTROLS
#error "a lower layer of the stand-in includes the controls"
#endif
#include <string>
#include <string_view>

#include "platform/core/window_internal.h"

namespace plat::controls {

// Registers STATIC, EDIT and BUTTON; safe to call again (after a reset of the core, say).
void register_classes();

// The dialog manager asks a control what it wants of the keyboard.
enum : UINT { WM_GETDLGCODE = 0x0087 };
enum : UINT {
    DLGC_WANTARROWS = 0x0001,
    DLGC_WANTTAB = 0x0002,
    DLGC_WANTALLKEYS = 0x0004,
    DLGC_HASSETSEL = 0x0008,
    DLGC_DEFPUSHBUTTON = 0x0010,
    DLGC_UNDEFPUSHBUTTON = 0x0020,
    DLGC_WANTCHARS = 0x0080,
    DLGC_STATIC = 0x0100,
    DLGC_BUTTON = 0x2000,
};

// Edit messages beyond EM_LIMITTEXT: the selection, as start in the low word and end in the high.
enum : UINT { EM_GETSEL = WM_USER + 0, EM_SETSEL = WM_USER + 1 };
constexpr WORD kSelectAllEnd = 0x7FFF;

// Notification codes, in the high word of a WM_COMMAND's lParam (the control in the low word).
enum : WORD { BN_CLICKED = 0, EN_SETFOCUS = 0x0100, EN_KILLFOCUS = 0x0200, EN_CHANGE = 0x0300 };

// Static styles beyond SS_LEFT and SS_ICON.
enum : DWORD { SS_NOPREFIX = 0x80 };

// A control's kind, from its class and style.
enum class Kind {
    Other,
    Static,
    Icon,
    Edit,
    PushButton,
    DefPushButton,
    CheckBox,
    AutoCheckBox,
    GroupBox
};
Kind kind_of(HWND hwnd);

// The text of a label without its & marks, and which of its characters the mnemonic underlines
// (npos for none); "&&" is one literal '&'.
struct Label {
    std::string text;
    std::size_t underline = std::string::npos;
};
Label parse_label(std::string_view text);
// The mnemonic character of a label, upper-cased, or 0.
unsigned char mnemonic_of(std::string_view text);
unsigned char upper_1252(unsigned char c);

// Presses a button as a click does: an auto check box toggles, then the parent hears BN_CLICKED.
void click_button(HWND button);

// The characters an edit control shows ('*' for each in a password field).
std::string edit_display_text(HWND edit);

}  // namespace plat::controls
