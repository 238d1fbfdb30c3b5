// The control classes the stand-in provides, what kind a control is, and its label's mnemonic.
// "&x" marks x as the mnemonic and underlines it; "&&" is a literal ampersand.
#include <cctype>

#include "platform/controls/controls.h"
#include "platform/controls/control_procs.h"

namespace plat::controls {

namespace {

// Binds class names to window procedures, and later works back from a window's class name and
// style bits to its Kind. Labels take a separate path: parse_label drops the marks and records an
// index, and mnemonic_of reads the character there and upper-cases it through upper_1252.
std::string upper_ascii(std::string_view s) {
    std::string u(s);
    for (char &c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

void add(const char *name, WNDPROC proc, HCURSOR cursor = 0) {
    WNDCLASS wc{};
    wc.lpfnWndProc = proc;
    wc.hCursor = cursor;
    wc.lpszClassName = name;
    register_system_class(wc);
}

}  // namespace

void register_classes() {
    add("STATIC", static_proc);
    add("EDIT", edit_proc, LoadCursor(0, IDC_IBEAM));  // the pointer says where text goes
    add("BUTTON", button_proc);
}

Kind kind_of(HWND hwnd) {
    Window *w = find_window(hwnd);
    if (!w || !(w->style & WS_CHILD)) return Kind::Other;
    std::string cls = upper_ascii(w->class_name);
    // The low four bits hold the type; flags above them, such as SS_NOPREFIX (0x80), do not affect
    // the choice.
    DWORD type = w->style & 0xF;
    if (cls == "STATIC") return type == SS_ICON ? Kind::Icon : Kind::Static;
    if (cls == "EDIT") return Kind::Edit;
    if (cls == "BUTTON") {
        switch (type) {
        case BS_PUSHBUTTON:
            return Kind::PushButton;
        case BS_DEFPUSHBUTTON:
            return Kind::DefPushButton;
        case BS_CHECKBOX:
            return Kind::CheckBox;
        case BS_AUTOCHECKBOX:
            return Kind::AutoCheckBox;
        case BS_GROUPBOX:
            return Kind::GroupBox;
        default:
            return Kind::Other;
        }
    }
    return Kind::Other;
}

unsigned char upper_1252(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 'A');
    // Accented small letters lie 0x20 above their capitals, so 0xE9 gives 0xC9; 0xF7 is the
    // division sign and stays.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 0x20);
    if (c == 0x9A || c == 0x9C || c == 0x9E) return static_cast<unsigned char>(c - 0x10);
    if (c == 0xFF) return 0x9F;
    return c;
}

Label parse_label(std::string_view text) {
    Label l;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An ampersand at the very end has nothing to mark and is kept as text.
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i;
            // Taken before the character is appended, the size is its index: "Save &As" gives
            // "Save As" with underline 5. Only the first mark counts.
            if (text[i] != '&' && l.underline == std::string::npos) l.underline = l.text.size();
        }
        l.text += text[i];
    }
    return l;
}

unsigned char mnemonic_of(std::string_view text) {
    Label l = parse_label(text);
    if (l.underline == std::string::npos) return 0;
    return upper_1252(static_cast<unsigned char>(l.text[l.underline]));
}

}  // namespace plat::controls
