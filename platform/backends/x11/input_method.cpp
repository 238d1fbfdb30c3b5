// The X input method: opened in the user's locale, one input context per window that takes
// keys, every event filtered through it, and its UTF-8 results turned into code page 1252.
#include "platform/backends/x11/input_method.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <clocale>

#include "lockcore/cp1252.h"
namespace plat::x11 {

namespace {

XIM open_method(Display *dpy) {
    // The method keeps the locale it was opened in; the program's own locale is put back after.
    std::string saved = std::setlocale(LC_CTYPE, nullptr);
    XIM im = nullptr;
    for (const char *locale : {"", "C.UTF-8"}) {
        if (!std::setlocale(LC_CTYPE, locale) || !XSupportsLocale()) continue;
        // The user's method (XMODIFIERS) first, the local one (Compose) when that is missing.
        for (const char *modifiers : {"", "@im=none"}) {
            if (!XSetLocaleModifiers(modifiers)) continue;
            im = XOpenIM(dpy, nullptr, nullptr, nullptr);
            if (im) break;
        }
        if (im) break;
    }
    std::setlocale(LC_CTYPE, saved.c_str());
    if (!im) return nullptr;
    // Only a method that needs no window of its own for what is being typed will do.
    XIMStyles *styles = nullptr;
    bool plain = false;
    if (!XGetIMValues(im, XNQueryInputStyle, &styles, nullptr) && styles) {
        for (unsigned short i = 0; i < styles->count_styles; ++i)
            plain |= styles->supported_styles[i] == (XIMPreeditNothing | XIMStatusNothing);
        XFree(styles);
    }
    if (!plain) {
        XCloseIM(im);
        return nullptr;
    }
    return im;
}

// The method's text, strictly decoded; at the first fault what came before is kept.
std::u32string decode_utf8(const char *s, int n) {
    std::u32string out;
    std::string_view text(s, n > 0 ? static_cast<size_t>(n) : 0);
    for (size_t i = 0; i < text.size();) {
        char32_t u = 0;
        size_t len = lockcore::utf8_decode(text, i, u);
        if (len == 0) break;
        out.push_back(u);
        i += len;
    }
    return out;
}

}  // namespace

InputMethod::InputMethod(Display *dpy) : dpy_(dpy) {
    im_ = open_method(dpy);
    if (!im_) return;
    // A method served by another program can go away (it is restarted, say): then the contexts
    // are gone with it, and keys are looked up one by one.
    XIMCallback cb{reinterpret_cast<XPointer>(this), &InputMethod::destroyed};
    XSetIMValues(im_, XNDestroyCallback, &cb, nullptr);
}

InputMethod::~InputMethod() {
    if (!im_) return;
    for (auto &[w, ic] : contexts_) XDestroyIC(ic);
    contexts_.clear();
    XCloseIM(im_);
}

void InputMethod::destroyed(XIM, XPointer self, XPointer) {
    auto *m = reinterpret_cast<InputMethod *>(self);
    m->im_ = nullptr;
    m->contexts_.clear();
    m->focused_ = nullptr;
}

XIC InputMethod::context_for(::Window w) {
    if (!im_ || !w) return nullptr;
    auto it = contexts_.find(w);
    if (it != contexts_.end()) return it->second;
    XIC ic = XCreateIC(im_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, w,
                       XNFocusWindow, w, nullptr);
    contexts_[w] = ic;  // a failure is remembered too, so it is not tried on every key
    return ic;
}

XIC InputMethod::focused_context(::Window w) {
    XIC ic = context_for(w);
    // Focusing one context takes the focus from the one before (the local method then stops
    // filtering its window's keys), so the focus follows the keys: a dialog whose help window
    // had it gets it back with its next key.
    if (ic && ic != focused_) {
        XSetICFocus(ic);
        focused_ = ic;
    }
    return ic;
}

bool InputMethod::filter(XEvent &ev) {
    if (ev.type == MappingNotify) {
        // Keys typed after a new keyboard map are looked up in it.
        XRefreshKeyboardMapping(&ev.xmapping);
        return false;
    }
    if (!im_) return false;
    // A window's context is made, and focused, as its key arrives, so that the key already
    // counts.
    if (ev.type == KeyPress) focused_context(ev.xkey.window);
    return XFilterEvent(&ev, None);
}

TypedKey InputMethod::lookup(XKeyEvent &k, bool filtered) {
    TypedKey t;
    XIC ic = filtered ? nullptr : focused_context(k.window);
    if (!ic) {
        char buf[16];
        XLookupString(&k, buf, sizeof buf, &t.keysym, nullptr);
        return t;
    }
    std::string buf(32, '\0');
    Status status = 0;
    int n = Xutf8LookupString(ic, &k, buf.data(), static_cast<int>(buf.size()), &t.keysym, &status);
    if (status == XBufferOverflow) {
        buf.resize(static_cast<size_t>(n) + 1);
        n = Xutf8LookupString(ic, &k, buf.data(), static_cast<int>(buf.size()), &t.keysym, &status);
    }
    if (status != XLookupKeySym && status != XLookupBoth) t.keysym = NoSymbol;
    if (status == XLookupChars || status == XLookupBoth) t.text = decode_utf8(buf.data(), n);
    return t;
}

void InputMethod::forget(::Window w) {
    auto it = contexts_.find(w);
    if (it == contexts_.end()) return;
    if (it->second == focused_) focused_ = nullptr;
    if (it->second && im_) XDestroyIC(it->second);
    contexts_.erase(it);
}

}  // namespace plat::x11
