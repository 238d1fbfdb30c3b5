// sweetsav-dialogshot: opens one of the program's dialog templates on the headless display, sets
// it up as the command line says (caption, icons, texts, checks, greyed controls, focus), and
// writes the dialog with a margin of desktop around it as a PNG once everything is painted.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/backends/factory.h"
#include "platform/platform.h"

namespace {

// Turns the command line into one global Setup, shows the chosen dialog on a headless display and
// saves a cropped picture of it. The dialog procedure gets no parameter of its own, so the options
// travel through g, which must be filled before DialogBox runs. DialogBox then blocks: shot_proc
// applies the settings at initialisation, and the idle callback takes the picture and ends the
// dialog. The callback leaves its result in g.written, from which main picks the exit code.
struct Setup {
    int template_id = 0;
    std::string out;
    std::string caption;
    bool has_caption = false;
    std::vector<std::pair<int, HICON>> icons;
    std::vector<std::pair<int, std::string>> texts;
    std::vector<int> checks, disabled;
    int focus = 0, default_id = 0;
    int dpi = 96;  // the screen's resolution, which the dialog font and the look follow
    bool written = false;
};
Setup g;

const char kUsage[] =
    "usage: sweetsav-dialogshot --template N --out FILE.png [--caption TEXT] [--icon "
    "ID=exclamation|stop|program]\n"
    "         [--text ID=TEXT] [--check ID] [--disable ID] [--focus ID] [--default ID]\n"
    "         [--dpi N (24 to 960, default 96)]\n";

// The whole string must be a decimal number from 0 to 65535: "", "12x" and "-1" are refused, and
// out keeps its old value then.
bool number(const char *s, int &out) {
    char *end = nullptr;
    long v = std::strtol(s, &end, 10);
    if (!*s || *end || v < 0 || v > 65535) return false;
    out = static_cast<int>(v);
    return true;
}

// Splits at the first '=', so "5=a=b" gives id 5 and value "a=b". The value may be empty.
bool id_and_value(const char *arg, int &id, std::string &value) {
    const char *eq = std::strchr(arg, '=');
    if (!eq) return false;
    std::string left(arg, eq);
    value = eq + 1;
    return number(left.c_str(), id);
}

BOOL shot_proc(HWND dlg, UINT msg, WPARAM, LPARAM) {
    if (msg != WM_INITDIALOG) return FALSE;
    if (g.has_caption) SetWindowText(dlg, g.caption.c_str());
    // Ids are read as 0 to 65535 but used as signed 16-bit numbers, so 65535 on the command line
    // reaches a control whose id is -1.
    for (auto &[id, icon] : g.icons)
        SendDlgItemMessage(dlg, static_cast<int16_t>(id), STM_SETICON, icon, 0);
    for (auto &[id, text] : g.texts) SetDlgItemText(dlg, static_cast<int16_t>(id), text.c_str());
    for (int id : g.checks) CheckDlgButton(dlg, static_cast<int16_t>(id), 1);
    for (int id : g.disabled) EnableWindow(GetDlgItem(dlg, static_cast<int16_t>(id)), FALSE);
    if (g.default_id) SendMessage(dlg, DM_SETDEFID, static_cast<WPARAM>(g.default_id), 0);
    // FALSE from WM_INITDIALOG keeps the focus set here; TRUE would let the dialog manager choose
    // the first control.
    if (g.focus) {
        SetFocus(GetDlgItem(dlg, static_cast<int16_t>(g.focus)));
        return FALSE;
    }
    return TRUE;
}

// Returns 2 for main to pass on, and prints the usage after every problem.
int fail(const std::string &what) {
    std::fprintf(stderr, "sweetsav-dialogshot: %s\n%s", what.c_str(), kUsage);
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Advances i, so it may run only once an option's name has matched; the && in each branch
        // sees to that. A missing value gives null, and the option falls through to the last
        // branch.
        auto value = [&]() -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
        const char *v = nullptr;
        int id = 0;
        std::string text;
        if (a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--template" && (v = value())) {
            if (!number(v, g.template_id)) return fail("--template wants a number");
        } else if (a == "--dpi" && (v = value())) {
            if (!number(v, g.dpi) || g.dpi < 24 || g.dpi > 960)
                return fail("--dpi wants a number from 24 to 960");
        } else if (a == "--out" && (v = value())) {
            g.out = v;
        } else if (a == "--caption" && (v = value())) {
            g.caption = v;
            g.has_caption = true;
        } else if (a == "--icon" && (v = value())) {
            if (!id_and_value(v, id, text)) return fail("--icon wants ID=NAME");
            HICON icon = text == "exclamation" ? LoadIcon(0, IDI_EXCLAMATION)
                         : text == "stop"      ? LoadIcon(0, IDI_HAND)
                         : text == "program"   ? LoadIcon(1, 100)
                                               : 0;
            if (!icon) return fail("unknown icon '" + text + "'");
            g.icons.emplace_back(id, icon);
        } else if (a == "--text" && (v = value())) {
            if (!id_and_value(v, id, text)) return fail("--text wants ID=TEXT");
            g.texts.emplace_back(id, text);
        } else if ((a == "--check" || a == "--disable" || a == "--focus" || a == "--default") &&
                   (v = value())) {
            if (!number(v, id)) return fail(a + " wants a control id");
            if (a == "--check")
                g.checks.push_back(id);
            else if (a == "--disable")
                g.disabled.push_back(id);
            else if (a == "--focus")
                g.focus = id;
            else
                g.default_id = id;
        } else {
            return fail("cannot read '" + a + "'");
        }
    }
    // Zero stands for "not given", so a template numbered 0 cannot be asked for.
    if (!g.template_id || g.out.empty()) return fail("--template and --out are needed");

    plat::DisplayRequest request;
    request.kind = plat::DisplayKind::Headless;
    plat::headless::Options &o = request.headless;
    // The screen grows with the resolution: 192 dpi gives 1280 by 960.
    o.width = 640 * g.dpi / 96;
    o.height = 480 * g.dpi / 96;
    o.dpi = g.dpi;
    std::string error;
    if (!plat::open_display(request, error)) return fail(error);
    plat::headless::Display *d = plat::headless::current();
    HWND dlg = 0;
    d->set_idle([&] {
        // Everything is painted: crop the dialog out of the screen and end the run.
        HWND active = GetActiveWindow();
        // No dialog is active yet, so there is nothing to crop.
        if (!active) return false;
        dlg = active;
        RECT r;
        GetWindowRect(dlg, &r);
        const int margin = 8 * g.dpi / 96;
        int x = std::max(0, r.left - margin), y = std::max(0, r.top - margin);
        // The margin is cut off at the screen's edges. At 96 dpi a dialog from 4 to 300 gives x =
        // 0 and w = 308.
        int w = std::min<int>(o.width, r.right + margin) - x,
            h = std::min<int>(o.height, r.bottom + margin) - y;
        cairo_surface_t *screen = d->composite();
        cairo_surface_t *crop = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        cairo_t *cr = cairo_create(crop);
        // The negative offset puts screen point (x, y) at the crop's origin.
        cairo_set_source_surface(cr, screen, -x, -y);
        cairo_paint(cr);
        cairo_destroy(cr);
        // Written under another name and then renamed, so a failed write leaves no partial picture
        // under the name asked for.
        std::string tmp = g.out + ".tmp";
        g.written = cairo_surface_write_to_png(crop, tmp.c_str()) == CAIRO_STATUS_SUCCESS &&
                    std::rename(tmp.c_str(), g.out.c_str()) == 0;
        cairo_surface_destroy(crop);
        cairo_surface_destroy(screen);
        d->call_at(plat::now_ms(), [dlg] {
            EndDialog(dlg, 0);
            PostMessage(0, WM_NULL, 0, 0);  // wakes the dialog's loop, which waits for input
        });
        return true;
    });
    // Blocks until EndDialog; its 0 is the normal result, so only a negative one is taken as a
    // missing template.
    int16_t r = DialogBox(1, static_cast<uint16_t>(g.template_id), 0, shot_proc);
    if (r < 0) return fail("there is no dialog template " + std::to_string(g.template_id));
    if (!g.written) {
        std::fprintf(stderr, "sweetsav-dialogshot: cannot write %s\n", g.out.c_str());
        // 1 is kept for a picture that could not be written; the problems reported through fail
        // end with 2.
        return 1;
    }
    return 0;
}
