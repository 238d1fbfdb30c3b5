// sweetsav-snapshot: runs the real saver window on an in-memory screen with a virtual clock and
// writes what the screen shows after N ticks as a PNG (or every K-th frame as a numbered series).
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "animation/animation.h"
#include "host/skeleton.h"
#include "platform/backends/headless/headless.h"

namespace {

const char kUsage[] =
    "usage: sweetsav-snapshot --out FILE.png [options]\n"
    "Runs the saver on an in-memory screen and writes what it shows after the last tick.\n"
    "Settings are read from the saver's own control.ini.\n"
    "  --out FILE.png        where to write the picture (required)\n"
    "  --size WxH            screen size in pixels, each side 1 to 16384 (default 1024x768)\n"
    "  --ticks N             timer ticks to run (default 302: with the wipe on, one wipe\n"
    "                        and one candy phase)\n"
    "  --time SECONDS        calendar time that seeds the hearts (default: now)\n"
    "  --background IMAGE    the screen under the saver: a PNG file or a colour '#RRGGBB'\n"
    "                        (default #008080)\n"
    "  --dpi N               vertical pixels per inch, 24 to 1200 (default 96)\n"
    "  --every K             also write every K-th frame as FILE-0001.png, FILE-0002.png, ...\n"
    "  --help                show this text\n";

constexpr int kMaxSide = 16384;

struct Options {
    int width = 1024, height = 768;
    long ticks = 302;
    std::optional<int32_t> time;
    std::string background = "#008080";
    int dpi = 96;
    long every = 0;
    std::string out;
};

// The one error message, then the usage; nothing has been written yet.
[[noreturn]] void fail_usage(const std::string &problem) {
    std::fprintf(stderr, "sweetsav-snapshot: %s\n%s", problem.c_str(), kUsage);
    std::exit(2);
}

[[noreturn]] void fail(const std::string &problem) {
    std::fprintf(stderr, "sweetsav-snapshot: %s\n", problem.c_str());
    std::exit(1);
}

std::optional<long> parse_number(const std::string &s, long lo, long hi) {
    if (s.empty() || s.size() > 12) return std::nullopt;
    size_t i = (s[0] == '-') ? 1 : 0;
    if (i == s.size()) return std::nullopt;
    for (size_t k = i; k < s.size(); ++k)
        if (s[k] < '0' || s[k] > '9') return std::nullopt;
    long v = std::strtol(s.c_str(), nullptr, 10);
    if (v < lo || v > hi) return std::nullopt;
    return v;
}

std::optional<uint32_t> parse_colour(const std::string &s) {
    if (s.size() != 7 || s[0] != '#') return std::nullopt;
    uint32_t v = 0;
    for (size_t i = 1; i < 7; ++i) {
        char c = s[i];
        int d = (c >= '0' && c <= '9')   ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : -1;
        if (d < 0) return std::nullopt;
        v = v * 16 + static_cast<uint32_t>(d);
    }
    return v;
}

Options parse(int argc, char **argv) {
    Options o;
    bool have_out = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i], value;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        if (arg.rfind("--", 0) != 0) fail_usage("unexpected argument '" + arg + "'");
        size_t eq = arg.find('=');
        bool inline_value = eq != std::string::npos;
        if (inline_value) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        }
        static const char *known[] = {"--size", "--ticks", "--time", "--background",
                                      "--dpi",  "--every", "--out"};
        bool is_known = false;
        for (const char *k : known) is_known = is_known || arg == k;
        if (!is_known) fail_usage("unknown option '" + arg + "'");
        if (!inline_value) {
            if (i + 1 >= argc) fail_usage(arg + " needs a value");
            value = argv[++i];
        }
        if (arg == "--size") {
            size_t x = value.find_first_of("xX");
            auto w = x == std::string::npos ? std::nullopt
                                            : parse_number(value.substr(0, x), 1, kMaxSide);
            auto h = x == std::string::npos ? std::nullopt
                                            : parse_number(value.substr(x + 1), 1, kMaxSide);
            if (!w || !h)
                fail_usage("--size: expected WxH with each side from 1 to 16384, got '" + value +
                           "'");
            o.width = static_cast<int>(*w);
            o.height = static_cast<int>(*h);
        } else if (arg == "--ticks") {
            auto n = parse_number(value, 0, 100000000);
            if (!n)
                fail_usage("--ticks: expected a number of ticks from 0 to 100000000, got '" +
                           value + "'");
            o.ticks = *n;
        } else if (arg == "--time") {
            auto n = parse_number(value, INT32_MIN, INT32_MAX);
            if (!n) fail_usage("--time: expected whole seconds, got '" + value + "'");
            o.time = static_cast<int32_t>(*n);
        } else if (arg == "--background") {
            if (value.empty()) fail_usage("--background: expected a PNG file or '#RRGGBB'");
            if (value[0] == '#' && !parse_colour(value))
                fail_usage("--background: expected a colour as '#RRGGBB', got '" + value + "'");
            o.background = value;
        } else if (arg == "--dpi") {
            auto n = parse_number(value, 24, 1200);
            if (!n) fail_usage("--dpi: expected a number from 24 to 1200, got '" + value + "'");
            o.dpi = static_cast<int>(*n);
        } else if (arg == "--every") {
            auto n = parse_number(value, 1, 100000000);
            if (!n) fail_usage("--every: expected a positive number of ticks, got '" + value + "'");
            o.every = *n;
        } else if (arg == "--out") {
            if (value.empty()) fail_usage("--out: expected a file name");
            o.out = value;
            have_out = true;
        }
    }
    if (!have_out) fail_usage("--out FILE.png is required");
    return o;
}

// Temporary files not yet renamed into place; removed however the program ends.
std::vector<std::string> &pending_files() {
    static std::vector<std::string> files;
    return files;
}

void remove_pending_files() {
    for (const std::string &f : pending_files()) ::unlink(f.c_str());
    pending_files().clear();
}

// A file is written under a temporary name beside it and renamed when complete, so a reader
// never sees half a picture.
class Output {
  public:
    explicit Output(std::string path) : path_(std::move(path)) {
        std::vector<char> tmpl(path_.begin(), path_.end());
        const char suffix[] = ".tmp-XXXXXX";
        tmpl.insert(tmpl.end(), suffix, suffix + sizeof(suffix));
        int fd = ::mkstemp(tmpl.data());
        if (fd < 0)
            error_ = std::strerror(errno);
        else {
            // A picture is an ordinary file: the mode any new file gets, not mkstemp's 0600.
            mode_t mask = ::umask(0);
            ::umask(mask);
            ::fchmod(fd, 0666 & ~mask);
            ::close(fd);
            tmp_ = tmpl.data();
            pending_files().push_back(tmp_);
        }
    }
    ~Output() {
        if (!tmp_.empty()) ::unlink(tmp_.c_str());
        std::erase(pending_files(), tmp_);
    }
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;
    bool ok() const { return !tmp_.empty(); }
    const std::string &error() const { return error_; }
    bool commit(plat::headless::Display &d) {
        if (tmp_.empty()) return false;
        if (!d.save_png(tmp_)) {
            error_ = "the PNG could not be written";
            return false;
        }
        if (::rename(tmp_.c_str(), path_.c_str()) != 0) {
            error_ = std::strerror(errno);
            return false;
        }
        std::erase(pending_files(), tmp_);
        tmp_.clear();
        return true;
    }

  private:
    std::string path_, tmp_, error_;
};

std::string frame_name(const std::string &out, long n) {
    std::string stem = out;
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".png") == 0)
        stem.resize(stem.size() - 4);
    char num[32];
    std::snprintf(num, sizeof(num), "-%04ld.png", n);
    return stem + num;
}

}  // namespace

int main(int argc, char **argv) {
    Options o = parse(argc, argv);
    // The list is made before the handler is registered, so it outlives the handler's run.
    pending_files();
    std::atexit(remove_pending_files);

    plat::headless::Options ho;
    ho.width = o.width;
    ho.height = o.height;
    ho.dpi = o.dpi;
    ho.virtual_clock = true;
    if (auto c = parse_colour(o.background))
        ho.background_rgb = *c;
    else {
        if (::access(o.background.c_str(), R_OK) != 0)
            fail_usage("--background: cannot read '" + o.background + "': " + std::strerror(errno));
        ho.background_png = o.background;
    }

    Output final_out(o.out);
    if (!final_out.ok()) fail_usage("--out: cannot write '" + o.out + "': " + final_out.error());

    std::string error;
    plat::headless::Display *display = plat::headless::install(ho, &error);
    if (!display) {
        if (!ho.background_png.empty())
            fail_usage("--background: '" + o.background + "' is not a readable PNG image");
        fail("cannot make a screen of " + std::to_string(o.width) + "x" + std::to_string(o.height));
    }
    plat::set_calendar_time(o.time);

    // The saver's window, made as the entry makes it for the run switch.
    hMainInstance = 1;
    LoadString(hMainInstance, 1007, szAppName, sizeof(szAppName));
    char cmdline[] = "/s";
    if (!AppInit(hMainInstance, 0, SW_SHOWNORMAL, cmdline))
        fail("the saver window could not be made");

    long ticks = 0, frames = 0;
    MSG msg;
    while (ticks < o.ticks && wTimer && GetMessage(&msg, 0, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
        if (msg.message != WM_TIMER || msg.hwnd != hMainWindow) continue;
        ++ticks;
        if (o.every && ticks % o.every == 0) {
            std::string name = frame_name(o.out, ++frames);
            Output frame(name);
            if (!frame.commit(*display)) fail("cannot write '" + name + "': " + frame.error());
        }
    }

    if (!final_out.commit(*display)) fail("cannot write '" + o.out + "': " + final_out.error());
    DestroyWindow(hMainWindow);
    return 0;
}
