// Internal to the stand-in: the dialog manager's per-dialog state and the entries that the
// controls, the message box and the tests use. The program sees only platform/dialog/dialog.h.
#pragma once
#include "platform/layer.h"
#if defined(SWEET_LAYER) && SWEET_LAYER < SWEET_LAYER_DIALOG
#error "a lower layer of the stand-in includes the dialog manager"
#endif
#include <map>
#include <vector>

#include "platform/controls/paint.h"
#include "platform/core/window_internal.h"
#include "platform/dialog/dialog.h"
#include "platform/resource/resource.h"
#include "platform/session/session.h"

namespace plat::dialog {

constexpr const char *kDialogClass = "#32770";

// Returned in the high word of DM_GETDEFID's result when the dialog has a default button.
constexpr WORD DC_HASDEFID = 0x534B;

struct DialogState : ExtraOf<DialogState> {
    DLGPROC proc = nullptr;
    HFONT font = 0;        // made for this dialog, deleted when it goes
    int char_width = 0;    // the font's average character width: 4 dialog units across
    int char_height = 0;   // its cell height: 8 dialog units down
    WORD def_id = 0;       // the button that Enter presses; 0 for none (then IDOK)
    HWND saved_focus = 0;  // the control that had the focus when the dialog lost the activation
    std::map<UINT, UINT>
        menu;  // system-menu entries by command, with their MF_GRAYED/MF_DISABLED bits
    bool nc_active = false;     // how the caption is drawn: as the active window's or not
    bool tearing_down = false;  // its run is over and destroys it
};

// A modal run in progress, which owns its result: EndDialog sets it here, the loop ends after
// the message that ended it and returns it, even when the dialog has gone by then. A run is
// known before its dialog is made (dlg is set as soon as the window exists), so that EndDialog
// in WM_INITDIALOG ends it too.
struct ModalRun {
    HWND dlg = 0;
    bool ended = false;
    int16_t result = 0;
};
// What a message box being made shows beside its text.
struct BoxRequest {
    HICON icon = 0;
};
// The dialog layer's part of the session.
struct LayerState {
    std::vector<ModalRun *> runs;   // innermost last
    std::vector<BoxRequest> boxes;  // innermost last
    HWND help_window = 0;           // the help engine's window, 0 while it is closed
};
inline LayerState &layer_state() { return session().state<LayerState>(); }

// The dialog state of a dialog window; null for any other window.
DialogState *state_of(HWND hwnd);

// Registers the dialog class and the control classes and installs the non-client frame; cheap
// enough to call before every dialog.
void ensure_setup();

// Makes a dialog from a template (hidden), its controls, and sends WM_INITDIALOG; 0 on failure.
// A modal run passes itself, to learn its dialog before WM_INITDIALOG.
HWND create_dialog(const resource::DialogTemplate &t, HINSTANCE inst, HWND owner, DLGPROC proc,
                   LPARAM init, ModalRun *run = nullptr);
// Runs a template modally: what DialogBox does once it has the template.
int16_t run_modal(const resource::DialogTemplate &t, HINSTANCE inst, HWND owner, DLGPROC proc,
                  LPARAM init);

// The keyboard interface of a dialog, for a message its loop retrieved; true when it was used.
bool is_dialog_message(HWND dlg, MSG &msg);

// The dialog's handling of a focus change: the default button's heavy frame follows a focused
// push button, and returns to the default button when the focus leaves push buttons.
void note_focus(HWND control);
void refresh_default_frame(HWND dlg);
// Moves the focus as the keyboard interface does: an edit field's text is selected.
void focus_control(HWND dlg, HWND control);
// The next (or previous) enabled, visible tab stop after `from` (a control of dlg, or 0).
HWND next_tab_stop(HWND dlg, HWND from, bool backwards);
// The direct child of dlg that contains hwnd, or 0.
HWND control_of(HWND dlg, HWND hwnd);

// Makes the font a template asks for, and reports its average width and cell height.
inline HFONT make_dialog_font(int16_t points, const std::string &face, int &char_width,
                              int &char_height) {
    return controls::paint::dialog_font(points, face, char_width, char_height);
}

// The classic frame around a dialog when the program draws it: sizes and hit areas.
struct FrameMetrics {
    int border = 4;    // left, right and bottom, and above the caption
    int caption = 18;  // the caption bar's height
};
FrameMetrics frame_metrics();
void install_nonclient();
// True when a point in a dialog's client coordinates lies on its system-menu box.
bool on_system_box(HWND dlg, int client_x, int client_y);
// Whether the dialog's Close command is greyed in its system menu.
bool close_disabled(HWND dlg);

}  // namespace plat::dialog
