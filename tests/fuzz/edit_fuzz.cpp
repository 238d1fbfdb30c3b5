// libFuzzer target for the edit field in a dialog: arbitrary keys, characters, selections and
// clicks never take it past its limit, and reading it never writes past the buffer given.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/backends/headless/headless.h"
#include "platform/controls/controls.h"
#include "platform/dialog/dialog_internal.h"
#include "platform/resource/resource.h"
#include "platform/session/session.h"

namespace {

constexpr uint16_t kTemplateId = 930;
constexpr int16_t kField = 107;
constexpr std::size_t kDefaultLimit = 30000;  // a field that was given no limit

const uint8_t *g_data;
std::size_t g_size, g_pos;
std::size_t g_limit;
DWORD g_style;
HWND g_dlg;
plat::headless::Display *g_display;

[[noreturn]] void broken(const std::string &what) {
    std::fprintf(stderr, "edit field property broken after %zu input bytes: %s\n", g_pos,
                 what.c_str());
    std::abort();
}

uint8_t next_byte() { return g_pos < g_size ? g_data[g_pos++] : 0; }

// What must hold between any two inputs.
void check_field() {
    HWND field = GetDlgItem(g_dlg, kField);
    if (!field) broken("the field is gone");
    int16_t len = GetWindowTextLength(field);
    if (len < 0 || static_cast<std::size_t>(len) > g_limit)
        broken("the field holds " + std::to_string(len) + " characters, its limit is " +
               std::to_string(g_limit));

    LRESULT sel = SendMessage(field, plat::controls::EM_GETSEL, 0, 0);
    if (LOWORD(sel) > HIWORD(sel) || HIWORD(sel) > len)
        broken("selection " + std::to_string(LOWORD(sel)) + "-" + std::to_string(HIWORD(sel)) +
               " in a text of " + std::to_string(len));

    // Read into buffers of exactly the size offered, so that a write past one is reported.
    std::string full;
    for (int16_t n : {static_cast<int16_t>(len + 1), static_cast<int16_t>(len / 2 + 1),
                      static_cast<int16_t>(1)}) {
        auto buf = std::make_unique<char[]>(n);
        std::memset(buf.get(), '#', n);
        int16_t got = GetDlgItemText(g_dlg, kField, buf.get(), n);
        if (got != std::min<int16_t>(len, n - 1) || buf[got] != 0)
            broken("reading " + std::to_string(len) + " characters into " + std::to_string(n) +
                   " bytes gave " + std::to_string(got));
        if (n == len + 1)
            full.assign(buf.get(), got);
        else if (full.compare(0, got, buf.get(), got) != 0)
            broken("a shorter read is not the start of the text");
    }

    std::string shown = plat::controls::edit_display_text(field);
    std::string expect = (g_style & ES_PASSWORD) ? std::string(full.size(), '*') : full;
    if (shown != expect) broken("the field shows \"" + shown + "\" for \"" + full + "\"");
}

// One input: 3 bytes, a kind and two arguments.
void next_input() {
    plat::headless::Display &d = *g_display;
    uint8_t kind = next_byte(), a = next_byte(), b = next_byte();
    HWND field = GetDlgItem(g_dlg, kField);
    RECT r;
    GetWindowRect(field, &r);
    static const uint16_t kEditing[] = {VK_LEFT, VK_RIGHT, VK_HOME, VK_END, VK_DELETE, VK_BACK};
    switch (kind % 7) {
    case 0:  // a typed character, any byte
        d.key(0xBA, a);
        break;
    case 1: {  // an editing key, with or without Shift
        uint16_t vk = kEditing[a % 6];
        uint8_t ch = vk == VK_BACK ? 8 : 0;
        if (b & 1) {
            d.key_down(VK_SHIFT, 0, false, true);
            d.key(vk, ch, false, true);
            d.key_up(VK_SHIFT);
        } else {
            d.key(vk, ch);
        }
        break;
    }
    case 2:  // any key without Alt, with the character its code would type
        d.key(a, b & 1 ? a : 0, false, b & 2);
        break;
    case 3:  // a selection from the program, past the text's end included
        SendMessage(field, plat::controls::EM_SETSEL, 0,
                    MAKELONG(a == 0xFF ? 0x7FFF : a, b == 0xFF ? 0x7FFF : b));
        break;
    case 4:  // a click anywhere along the field, and a little outside it
        d.click(r.left + a - 16, r.top + b % 32 - 8);
        break;
    case 5: {  // a drag from one place to another
        plat::Event e;
        e.kind = plat::EventKind::ButtonDown;
        e.x = r.left + a - 16;
        e.y = (r.top + r.bottom) / 2;
        d.inject(e);
        e.kind = plat::EventKind::MouseMove;
        e.x = r.left + b - 16;
        d.inject(e);
        e.kind = plat::EventKind::ButtonUp;
        d.inject(e);
        break;
    }
    default: {  // text set by the program, no longer than the limit
        std::size_t n = a % (std::min<std::size_t>(g_limit, 64) + 1);
        std::string text(n, static_cast<char>(b < 0x20 ? 'x' : b));
        SetDlgItemText(g_dlg, kField, text.c_str());
        break;
    }
    }
}

BOOL fuzz_dlgproc(HWND h, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG:
        g_dlg = h;
        SendDlgItemMessage(h, kField, EM_LIMITTEXT,
                           static_cast<WPARAM>(g_limit == kDefaultLimit ? 0 : g_limit), 0);
        return 1;
    case WM_COMMAND:
        // Enter and Esc keep the dialog open, so that the input goes on to the field.
        return wParam == IDOK || wParam == IDCANCEL;
    default:
        return 0;
    }
}

}  // namespace

// The first three bytes choose the field: its styles, its width, its limit; the rest is input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    g_data = data;
    g_size = size;
    g_pos = 0;
    uint8_t styles = next_byte(), width = next_byte(), limit = next_byte();
    g_style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP;
    if (styles & 1) g_style |= ES_PASSWORD;
    if (styles & 2) g_style |= ES_AUTOHSCROLL;
    g_limit = limit % 48 == 0 ? kDefaultLimit : limit % 48;
    g_dlg = 0;

    plat::new_session();
    plat::headless::Options o;
    o.width = 800;
    o.height = 200;
    g_display = plat::headless::install(o);
    plat::dialog::ensure_setup();
    char tmpl[256];
    std::snprintf(
        tmpl, sizeof tmpl,
        "DIALOG %u 10 10 400 40\nSTYLE 0x80C800C0\nCAPTION \"Field\"\nFONT 8 \"MS Sans Serif\"\n"
        "CONTROL %d EDIT \"\" 4 4 %d 14 0x%08X\nEND\n",
        kTemplateId, kField, width, static_cast<unsigned>(g_style));
    plat::resource::add_test_dialogs(tmpl);

    // Each time the dialog's loop runs out of work, the field is checked and the next input is
    // given, until the input is spent.
    int idles_after_end = 0;
    g_display->set_idle([&] {
        if (!g_dlg) broken("the dialog did not open");
        if (g_pos < g_size) {
            check_field();
            g_display->call_at(plat::now_ms(), next_input);
            return true;
        }
        if (idles_after_end++ == 0) {
            check_field();
            g_display->call_at(plat::now_ms(), [] {
                EndDialog(g_dlg, 7);
                PostMessage(0, WM_NULL, 0, 0);
            });
            return true;
        }
        return false;
    });
    int16_t result = DialogBox(1, kTemplateId, 0, fuzz_dlgproc);
    if (result != 7)
        broken("the dialog ended with " + std::to_string(result) + " before the input was spent");

    g_display->set_idle({});
    plat::end_session();
    return 0;
}
