// sweetsav-hack's options: --root or --window-id ID as xscreensaver passes them, and the
// settings one run may override. Every problem is one line for stderr.
#include "tools/hack/options.h"

#include "platform/backends/x11/keymap.h"
#include "platform/backends/x11/x11.h"

namespace hack {

const char kUsage[] =
    "usage: sweetsav-hack (--root | --window-id ID) [options]\n"
    "Draws the saver's hearts on a window of xscreensaver's until SIGTERM.\n"
    "  --root                the window named by $XSCREENSAVER_WINDOW, else the root window\n"
    "  --window-id ID        the window with this id, decimal or 0x-hex\n"
    "Settings come from the saver's control.ini; these override them for one run:\n"
    "  --speed MS            milliseconds between two hearts, 0 to 65535\n"
    "  --wipe, --no-wipe     the black-heart wipe on or off\n"
    "  --personalized, --no-personalized\n"
    "                        the big hearts with your own lines on or off\n"
    "  --line1 TEXT, --line2 TEXT, --line3 TEXT\n"
    "                        your own lines, each cut to 29 characters\n"
    "  --help                show this text\n";

std::string line_text(std::string_view in) {
    std::string out;
    for (size_t i = 0; i < in.size() && out.size() < kLineMax;) {
        auto b = static_cast<unsigned char>(in[i]);
        char32_t u = b;
        size_t len = 1;
        if (b >= 0xC2 && b <= 0xF4) {
            size_t n = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            char32_t v = b & (0x7F >> n);
            bool valid = i + n <= in.size();
            for (size_t k = 1; valid && k < n; ++k) {
                auto c = static_cast<unsigned char>(in[i + k]);
                valid = (c & 0xC0) == 0x80;
                v = (v << 6) | (c & 0x3F);
            }
            if (valid) {
                u = v;
                len = n;
            }
        }
        i += len;
        if (u < 0x20 || u == 0x7F) continue;  // a line of the file holds no control characters
        // A single byte that is not UTF-8 is taken as the code page's own.
        uint8_t c = len == 1 ? static_cast<uint8_t>(u) : plat::x11::cp1252_from_unicode(u);
        out += c ? static_cast<char>(c) : '?';
    }
    return out;
}

bool parse(const std::vector<std::string> &args, Options &out, std::string &error) {
    out = Options{};
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::optional<std::string> value;
        if (size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
        }
        // xscreensaver's modules take their options with one dash or two.
        if (arg.size() > 1 && arg[0] == '-' && arg[1] != '-') arg = "-" + arg;
        auto take_value = [&](std::string &v) {
            if (value) {
                v = *value;
                return true;
            }
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            v = args[++i];
            return true;
        };
        auto no_value = [&] {
            if (value) error = arg + " takes no value";
            return !value;
        };
        std::string v;
        if (arg == "--help") {
            out.help = true;
        } else if (arg == "--root") {
            if (!no_value()) return false;
            out.root = true;
        } else if (arg == "--window-id") {
            if (!take_value(v)) return false;
            unsigned long id;
            if (!plat::x11::parse_window_id(v, id)) {
                error = "\"" + v + "\" is not a window id (decimal or 0x-hex)";
                return false;
            }
            out.window = id;
        } else if (arg == "--speed") {
            if (!take_value(v)) return false;
            bool digits = !v.empty() && v.size() <= 5 &&
                          v.find_first_not_of("0123456789") == std::string::npos;
            if (!digits || std::stoul(v) > 65535) {
                error = "--speed needs milliseconds from 0 to 65535, not \"" + v + "\"";
                return false;
            }
            out.speed = static_cast<unsigned>(std::stoul(v));
        } else if (arg == "--wipe" || arg == "--no-wipe") {
            if (!no_value()) return false;
            out.wipe = arg == "--wipe";
        } else if (arg == "--personalized" || arg == "--no-personalized") {
            if (!no_value()) return false;
            out.personalized = arg == "--personalized";
        } else if (arg == "--line1" || arg == "--line2" || arg == "--line3") {
            if (!take_value(v)) return false;
            out.line[arg[6] - '1'] = line_text(v);
        } else {
            error = "unknown option \"" + args[i] + "\" (see --help)";
            return false;
        }
    }
    return true;
}

bool target_window(const Options &o, const char *xscreensaver_window, unsigned long &window,
                   std::string &error) {
    // The settings program previews a module by adding --window-id to its command, --root and all.
    if (o.window) {
        window = *o.window;
        return true;
    }
    if (!o.root) {
        error = "needs --root or --window-id ID (see --help)";
        return false;
    }
    window = 0;  // the root window itself
    if (!xscreensaver_window || !*xscreensaver_window) return true;
    if (!plat::x11::parse_window_id(xscreensaver_window, window)) {
        error =
            std::string("XSCREENSAVER_WINDOW is not a window id: \"") + xscreensaver_window + "\"";
        return false;
    }
    return true;
}

}  // namespace hack
