// sweetsav-hack's options: --root or --window-id ID as xscreensaver passes them, and the
// settings one run may override. Every problem is one line for stderr.
#include "tools/hack/options.h"

#include <getopt.h>

#include "platform/backends/keys/keys.h"
#include "platform/backends/x11/x11.h"
#include "tools/common/getopt_problem.h"

namespace hack {

// Turns the command line into an Options value and then into one window id. parse scans the words
// with getopt and stores only what was given, so an empty optional leaves the saver's own setting
// alone; line_text converts the three text values on the way. target_window then picks the window
// from the parsed result and the environment's value. The limits named in this text, 65535 and 29,
// must stay in step with parse and kLineMax.
const char kUsage[] =
    "usage: sweetsav-hack (--root | --window-id ID) [options]\n"
    "Draws the saver's hearts on a window of xscreensaver's until SIGTERM.\n"
    "Options take one dash or two.\n"
    "  --root                the window named by $XSCREENSAVER_WINDOW, else the root window\n"
    "  --window-id ID        the window with this id, decimal or 0x-hex\n"
    "  --display NAME        the X display to use instead of $DISPLAY\n"
    "Settings come from the saver's control.ini; these override them for one run:\n"
    "  --speed MS            milliseconds between two hearts, 0 to 65535\n"
    "  --wipe, --no-wipe     the black-heart wipe on or off\n"
    "  --personalized, --no-personalized\n"
    "                        the big hearts with your own lines on or off\n"
    "  --line1 TEXT, --line2 TEXT, --line3 TEXT\n"
    "                        your own lines, each cut to 29 characters\n"
    "  -h, --help            show this text and exit\n"
    "  --version             show the name and version and exit\n";

std::string line_text(std::string_view in) {
    std::string out;
    // The limit counts characters written, not bytes read: 29 two-byte characters use up 58 bytes
    // of input. Skipped control characters do not count.
    for (size_t i = 0; i < in.size() && out.size() < kLineMax;) {
        auto b = static_cast<unsigned char>(in[i]);
        char32_t u = b;
        size_t len = 1;
        // Only C2 to F4 can lead a multi-byte UTF-8 sequence. Any other byte keeps len 1.
        if (b >= 0xC2 && b <= 0xF4) {
            size_t n = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for n of 2, 3
            // or 4. For C3 A9, v starts at 3 and becomes (3 << 6) | 0x29 = 0xE9.
            char32_t v = b & (0x7F >> n);
            // Tested before the loop so that a sequence cut off by the end of the text is never
            // read past it. A lone E9 at the end fails here and is kept as the single byte E9.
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
        uint8_t c = len == 1 ? static_cast<uint8_t>(u) : plat::keys::cp1252_from_unicode(u);
        out += c ? static_cast<char>(c) : '?';
    }
    return out;
}

namespace {

// Starting at 256 keeps these codes apart from 'h' and from getopt's own '?' and ':';
// getopt_problem also relies on it, taking an optopt below 256 for a short option. kLine1 to
// kLine3 must stay consecutive, as parse uses their distance as an index.
enum OptionId {
    kRoot = 256,
    kWindowId,
    kDisplay,
    kSpeed,
    kWipe,
    kNoWipe,
    kPersonalized,
    kNoPersonalized,
    kLine1,
    kLine2,
    kLine3,
    kVersion,
};

// The null flag pointers make getopt return the code in the last column. The zeroed last entry
// ends the table both for getopt and for the loop in getopt_problem.
const option kLongOptions[] = {
    {"root", no_argument, nullptr, kRoot},
    {"window-id", required_argument, nullptr, kWindowId},
    {"display", required_argument, nullptr, kDisplay},
    {"speed", required_argument, nullptr, kSpeed},
    {"wipe", no_argument, nullptr, kWipe},
    {"no-wipe", no_argument, nullptr, kNoWipe},
    {"personalized", no_argument, nullptr, kPersonalized},
    {"no-personalized", no_argument, nullptr, kNoPersonalized},
    {"line1", required_argument, nullptr, kLine1},
    {"line2", required_argument, nullptr, kLine2},
    {"line3", required_argument, nullptr, kLine3},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

}  // namespace

// xscreensaver's modules take their options with one dash or two: getopt_long_only.
bool parse(const std::vector<std::string> &args, Options &out, std::string &error) {
    out = Options{};
    // getopt takes writable char pointers and may reorder them, so it works on copies. These must
    // not be resized once argv points into them.
    std::vector<std::string> copies(args);
    std::vector<char *> argv;
    std::string name = "sweetsav-hack";
    argv.push_back(name.data());
    for (std::string &a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(argv.size() - 1);

    optind = 0;  // a fresh scan each time, as glibc documents
    opterr = 0;
    // The leading colon makes a missing value come back as ':' instead of '?', which is how
    // getopt_problem tells the two apart.
    for (int c; (c = getopt_long_only(argc, argv.data(), ":h", kLongOptions, nullptr)) != -1;) {
        std::string v = optarg ? optarg : "";
        switch (c) {
        case 'h':
            // The scan goes on after --help or --version, so a bad option later in the line still
            // makes parse fail.
            out.help = true;
            break;
        case kVersion:
            out.version = true;
            break;
        case kRoot:
            out.root = true;
            break;
        case kWindowId: {
            unsigned long id;
            if (!plat::x11::parse_window_id(v, id)) {
                error = "\"" + v + "\" is not a window id (decimal or 0x-hex)";
                return false;
            }
            out.window = id;
            break;
        }
        case kDisplay:
            out.display = v;
            break;
        case kSpeed: {
            // These tests keep std::stoul from throwing on empty or huge text and from accepting a
            // sign or leading space. Five digits can still be too many, as in 70000, hence the
            // range test after them.
            bool digits = !v.empty() && v.size() <= 5 &&
                          v.find_first_not_of("0123456789") == std::string::npos;
            if (!digits || std::stoul(v) > 65535) {
                error = "--speed needs milliseconds from 0 to 65535, not \"" + v + "\"";
                return false;
            }
            out.speed = static_cast<unsigned>(std::stoul(v));
            break;
        }
        case kWipe:
        case kNoWipe:
            // Of a contradictory pair the last one wins: --wipe --no-wipe stores false.
            out.wipe = c == kWipe;
            break;
        case kPersonalized:
        case kNoPersonalized:
            out.personalized = c == kPersonalized;
            break;
        case kLine1:
        case kLine2:
        case kLine3:
            // kLine2 - kLine1 is 1, so --line2 fills line[1]. An empty text still counts as given
            // and blanks that line.
            out.line[c - kLine1] = line_text(v);
            break;
        default:
            error = getopt_problem(c, optind > 0 ? argv[static_cast<size_t>(optind - 1)] : nullptr,
                                   kLongOptions);
            return false;
        }
    }
    // GNU getopt by default moves plain words behind the options, so optind now stands at the
    // first of them, if there is one.
    if (optind < argc) {
        error = std::string("unexpected argument \"") + argv[static_cast<size_t>(optind)] + "\"";
        return false;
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
    // main reports this case earlier as a usage error; the test here keeps the function complete
    // for other callers.
    if (!o.root) {
        error = "needs --root or --window-id ID";
        return false;
    }
    window = 0;  // the root window itself
    // An unset variable and an empty one both mean the root window, while any other text must
    // parse as an id or the call fails.
    if (!xscreensaver_window || !*xscreensaver_window) return true;
    if (!plat::x11::parse_window_id(xscreensaver_window, window)) {
        error =
            std::string("XSCREENSAVER_WINDOW is not a window id: \"") + xscreensaver_window + "\"";
        return false;
    }
    return true;
}

}  // namespace hack
