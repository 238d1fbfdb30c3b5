// MessageBox: a modal dialog of its own, made from a template built here: the text (its line
// breaks kept, long lines wrapped), an optional stop or exclamation icon, and one OK button.
#include <algorithm>
#include <vector>

#include "platform/backends/backend.h"
#include "platform/controls/controls.h"
#include "platform/controls/paint.h"
#include "platform/dialog/dialog_internal.h"
#include "platform/profile/profile.h"

namespace plat::dialog {

namespace {

enum : uint16_t { kTextId = 0xFFFF, kIconId = 20 };
constexpr int kGap96 = 12;  // around and between the parts, at 96 dpi

std::vector<BoxRequest> &requests() { return layer_state().boxes; }

// Lays the box out once its font is known: text beside the icon, OK centred below, the whole
// box centred on its owner's monitor (the pointer's without one) and wide enough for its caption.
void lay_out(HWND dlg, const BoxRequest &req) {
    DialogState *s = state_of(dlg);
    HWND text = GetDlgItem(dlg, static_cast<int16_t>(kTextId));
    HWND ok = GetDlgItem(dlg, IDOK);
    HWND icon = GetDlgItem(dlg, kIconId);
    Window *tw = find_window(text);
    if (!s || !tw || !ok) return;

    controls::paint::MeasureDc dc(s->font);
    Window *dw = find_window(dlg);
    Rect mon = placement_monitor(dw->owner);
    int screen_w = mon.w, screen_h = mon.h;
    int max_text = std::max(100, std::min(screen_w * 5 / 8, 60 * s->char_width));
    controls::Label label{tw->text, std::string::npos};
    int widest = 0;
    auto lines = controls::paint::wrap(dc.get(), label, max_text);
    for (const auto &l : lines)
        widest = std::max(widest, controls::paint::text_width(dc.get(), l.text));
    int text_h = static_cast<int>(lines.size()) * controls::paint::line_height(dc.get());

    // The gaps and the icon grow with the dialog font's resolution, as the text does.
    const int kGap = controls::paint::px(kGap96), icon_size = controls::paint::px(32);
    int icon_w = icon ? icon_size : 0, icon_h = icon ? icon_size : 0;
    int text_x = kGap + (icon ? icon_w + kGap : 0);
    int content_h = std::max(text_h, icon_h);
    int text_y = kGap + (content_h - text_h) / 2;
    int button_w = MulDiv(40, static_cast<int16_t>(s->char_width), 4);
    int button_h = MulDiv(14, static_cast<int16_t>(s->char_height), 8);

    FrameMetrics m = frame_metrics();
    int caption_room = controls::paint::text_width(dc.get(), dw->text) + 2 * m.caption + 16;
    int client_w = std::max({text_x + widest + kGap, button_w + 2 * kGap, caption_room});
    int client_h = kGap + content_h + kGap + button_h + kGap;

    if (icon)
        MoveWindow(icon, static_cast<int16_t>(kGap),
                   static_cast<int16_t>(kGap + (content_h - icon_h) / 2),
                   static_cast<int16_t>(icon_size), static_cast<int16_t>(icon_size), FALSE);
    MoveWindow(text, static_cast<int16_t>(text_x), static_cast<int16_t>(text_y),
               static_cast<int16_t>(widest + 1), static_cast<int16_t>(text_h), FALSE);
    MoveWindow(ok, static_cast<int16_t>((client_w - button_w) / 2),
               static_cast<int16_t>(client_h - kGap - button_h), static_cast<int16_t>(button_w),
               static_cast<int16_t>(button_h), FALSE);

    int ww = client_w + dw->insets.left + dw->insets.right,
        wh = client_h + dw->insets.top + dw->insets.bottom;
    MoveWindow(dlg, static_cast<int16_t>(mon.x + std::max(0, (screen_w - ww) / 2)),
               static_cast<int16_t>(mon.y + std::max(0, (screen_h - wh) / 2)),
               static_cast<int16_t>(ww), static_cast<int16_t>(wh), FALSE);
    if (icon) SendMessage(icon, STM_SETICON, req.icon, 0);
}

BOOL box_proc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        if (lParam >= 0 && static_cast<std::size_t>(lParam) < requests().size())
            lay_out(dlg, requests()[lParam]);
        return TRUE;
    case WM_COMMAND:
        // With only an OK button, Escape and Close mean OK as well.
        if (wParam == IDOK || wParam == IDCANCEL) EndDialog(dlg, IDOK);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

}  // namespace plat::dialog

using namespace plat;
using namespace plat::dialog;

int16_t MessageBox(HWND hWndOwner, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
    ensure_setup();
    BoxRequest req;
    UINT icon_bits = uType & 0x00F0;
    if (icon_bits == MB_ICONHAND)
        req.icon = LoadIcon(0, IDI_HAND);
    else if (icon_bits == MB_ICONEXCLAMATION)
        req.icon = LoadIcon(0, IDI_EXCLAMATION);

    resource::DialogTemplate t;
    t.in_pixels = true;
    t.modal_box = true;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    t.caption = lpCaption ? lpCaption : "Error";
    t.cx = 200;
    t.cy = 100;
    if (req.icon)
        t.controls.push_back(
            {kIconId, "STATIC", "", 0, 0, 32, 32, WS_CHILD | WS_VISIBLE | SS_ICON});
    t.controls.push_back({kTextId, "STATIC", lpText ? lpText : "", 0, 0, 1, 1,
                          WS_CHILD | WS_VISIBLE | WS_GROUP | controls::SS_NOPREFIX});
    t.controls.push_back({static_cast<uint16_t>(IDOK), "BUTTON", "OK", 0, 0, 1, 1,
                          WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON});

    requests().push_back(req);
    LPARAM index = static_cast<LPARAM>(requests().size() - 1);
    int16_t r = run_modal(t, GetWindowWord(hWndOwner, GWW_HINSTANCE), hWndOwner, box_proc, index);
    requests().pop_back();
    return r < 0 ? 0 : r;
}
