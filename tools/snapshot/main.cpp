// sweetsav-snapshot: runs the real saver window on an in-memory screen with a virtual clock and
// writes what the screen shows after N ticks as a PNG (or every K-th frame as a numbered series).
#include <errno.h>
#include <getopt.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <cairo.h>

#include "animation/animation.h"
#include "host/run.h"
#include "platform/backends/headless/headless.h"
#include "tools/common/getopt_problem.h"

namespace {

// Runs the saver against a headless display and saves its screen as PNG files. main parses the
// command line into g_options, prepares the final output and hands RunSaver three hooks. CountTick
// runs along with the animation, writes the numbered frames and decides when the run ends; the
// other two turn a failed start into a message and an exit. Pictures go through Output, which
// fills a temporary file and renames it. Errors leave through exit, which runs no destructors of
// local objects, so the clean-up then rests on the list of pending files.
const char kProgram[] = "sweetsav-snapshot";

const char kUsage[] =
    "usage: sweetsav-snapshot --out FILE.png [options]\n"
    "Runs the saver on an in-memory screen and writes what it shows after the last tick.\n"
    "Settings are read from the saver's own control.ini.\n"
    "  --out FILE.png        where to write the picture (required): a new file, or a regular\n"
    "                        file or a symbolic link to one, whose file is replaced;\n"
    "                        '-' writes it to standard output\n"
    "  --size WxH            screen size in pixels, each side 1 to 16384 (default 1024x768)\n"
    "  --ticks N             timer ticks to run (default 302: with the wipe on, one wipe\n"
    "                        and one candy phase)\n"
    "  --time SECONDS        calendar time that seeds the hearts (default: now)\n"
    "  --background IMAGE    the screen under the saver: a PNG file or a colour '#RRGGBB'\n"
    "                        (default #008080)\n"
    "  --dpi N               vertical pixels per inch, 24 to 1200 (default 96)\n"
    "  --every K             also write every K-th frame as FILE-0001.png, FILE-0002.png, ...\n"
    "  -h, --help            show this text and exit\n"
    "  --version             show the name and version and exit\n";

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

// A bad command line: the one problem, and where to read more; nothing has been written yet.
[[noreturn]] void fail_usage(const std::string &problem) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram,
                 problem.c_str(), kProgram);
    std::exit(2);
}

// Exit code 1 is for a run that failed; a bad command line gives 2.
[[noreturn]] void fail(const std::string &problem) {
    std::fprintf(stderr, "%s: %s\n", kProgram, problem.c_str());
    std::exit(1);
}

// Takes an optional minus sign and digits only, where strtol alone would also accept leading
// spaces, a plus sign and trailing text. Twelve characters leave room for -2147483648, the longest
// value a caller allows, and cannot overflow a 64-bit long.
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

// The result is 0xRRGGBB: '#008080' gives 0x008080, which is 32896. main and NoScreen also take a
// failure here as the sign that the background names a file.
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

const option kLongOptions[] = {
    {"out", required_argument, nullptr, 'o'},        {"size", required_argument, nullptr, 's'},
    {"ticks", required_argument, nullptr, 'n'},      {"time", required_argument, nullptr, 't'},
    {"background", required_argument, nullptr, 'b'}, {"dpi", required_argument, nullptr, 'd'},
    {"every", required_argument, nullptr, 'e'},      {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},          {nullptr, 0, nullptr, 0},
};

Options parse(int argc, char **argv) {
    Options o;
    bool have_out = false;
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, ":h", kLongOptions, nullptr)) != -1;) {
        std::string value = optarg ? optarg : "";
        switch (c) {
        case 'h':
            std::fputs(kUsage, stdout);
            std::exit(0);
        case 'V':
            std::printf("%s (Sweetfall Hearts) %s\n", kProgram, SWEETSAV_VERSION);
            std::exit(0);
        case 's': {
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
            break;
        }
        case 'n': {
            auto n = parse_number(value, 0, 100000000);
            if (!n)
                fail_usage("--ticks: expected a number of ticks from 0 to 100000000, got '" +
                           value + "'");
            o.ticks = *n;
            break;
        }
        case 't': {
            auto n = parse_number(value, INT32_MIN, INT32_MAX);
            if (!n) fail_usage("--time: expected whole seconds, got '" + value + "'");
            o.time = static_cast<int32_t>(*n);
            break;
        }
        case 'b':
            if (value.empty()) fail_usage("--background: expected a PNG file or '#RRGGBB'");
            if (value[0] == '#' && !parse_colour(value))
                fail_usage("--background: expected a colour as '#RRGGBB', got '" + value + "'");
            o.background = value;
            break;
        case 'd': {
            auto n = parse_number(value, 24, 1200);
            if (!n) fail_usage("--dpi: expected a number from 24 to 1200, got '" + value + "'");
            o.dpi = static_cast<int>(*n);
            break;
        }
        case 'e': {
            auto n = parse_number(value, 1, 100000000);
            if (!n) fail_usage("--every: expected a positive number of ticks, got '" + value + "'");
            o.every = *n;
            break;
        }
        case 'o':
            if (value.empty()) fail_usage("--out: expected a file name");
            o.out = value;
            have_out = true;
            break;
        default:
            fail_usage(getopt_problem(c, optind > 0 ? argv[optind - 1] : nullptr, kLongOptions));
        }
    }
    if (optind < argc) fail_usage(std::string("unexpected argument '") + argv[optind] + "'");
    if (!have_out) fail_usage("--out FILE.png is required");
    if (o.out == "-" && o.every)
        fail_usage("--every writes files named after --out, which is standard output");
    return o;
}

// Temporary files not yet renamed into place; removed however the program ends.
std::vector<std::string> &pending_files() {
    static std::vector<std::string> files;
    return files;
}

// Covers the exits that skip ~Output: a fail inside a hook ends the program while final_out, and
// perhaps a frame, still has its temporary file.
void remove_pending_files() {
    for (const std::string &f : pending_files()) ::unlink(f.c_str());
    pending_files().clear();
}

const char *kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// The file a path names once its symbolic links are followed: where the picture really goes.
// Only a regular file, or a name where nothing is yet, can take a picture; a device, a pipe
// or a folder renamed over would be gone.
struct Target {
    // An empty error means that the path can be used; existing is then filled only if a file is
    // already there.
    std::string path, error;
    std::optional<struct stat> existing;
};
Target follow_to_file(const std::string &path) {
    Target t{path, {}, std::nullopt};
    // The links are followed by hand because the final name is needed: a rename over the link
    // would replace the link and not the file behind it. Forty links are followed; one more, as in
    // a loop, gives ELOOP.
    for (int links = 0;; ++links) {
        struct stat st;
        if (::lstat(t.path.c_str(), &st) != 0) {
            // Finding nothing is a good result, also at the end of a dangling link. A missing
            // folder gives the same errno here and is reported when mkstemp fails.
            if (errno != ENOENT) t.error = std::strerror(errno);
            return t;
        }
        if (S_ISREG(st.st_mode)) {
            t.existing = st;
            return t;
        }
        if (!S_ISLNK(st.st_mode)) {
            t.error = std::string(kind_of(st.st_mode)) + ", not a regular file";
            return t;
        }
        if (links == 40) {
            t.error = std::strerror(ELOOP);
            return t;
        }
        // Some file systems report a size of 0 for a link, hence the fallback of 255.
        std::vector<char> link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 2);
        ssize_t n = ::readlink(t.path.c_str(), link.data(), link.size() - 1);
        if (n < 0) {
            t.error = std::strerror(errno);
            return t;
        }
        std::string to(link.data(), static_cast<size_t>(n));
        size_t slash = t.path.rfind('/');
        // A relative link counts from its own folder: pics/now.png pointing to a.png becomes
        // pics/a.png.
        if (to.empty() || to[0] != '/')
            to = (slash == std::string::npos ? std::string() : t.path.substr(0, slash + 1)) + to;
        t.path = to;
    }
}

// Writes the screen as a PNG to the descriptor. cairo only says that a write failed; the sink
// keeps the reason (a full disk, a closed pipe).
bool write_png(plat::headless::Display &d, int fd, std::string &error) {
    struct Sink {
        int fd;
        int error = 0;
    } sink{fd};
    auto write_all = [](void *closure, const unsigned char *data, unsigned int length) {
        auto *to = static_cast<Sink *>(closure);
        while (length > 0) {
            ssize_t n = ::write(to->fd, data, length);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                to->error = n < 0 ? errno : EIO;
                return CAIRO_STATUS_WRITE_ERROR;
            }
            data += n;
            length -= static_cast<unsigned int>(n);
        }
        return CAIRO_STATUS_SUCCESS;
    };
    cairo_surface_t *img = d.composite();
    cairo_status_t status = cairo_surface_write_to_png_stream(img, write_all, &sink);
    cairo_surface_destroy(img);
    if (status == CAIRO_STATUS_SUCCESS) return true;
    error = sink.error ? std::strerror(sink.error) : cairo_status_to_string(status);
    return false;
}

// A file is written under a temporary name beside the file it replaces and renamed when
// complete, so a reader never sees half a picture. A replaced file keeps its mode. "-" is
// standard output, written as it is.
class Output {
  public:
    explicit Output(const std::string &path) {
        if (path == "-") {
            fd_ = STDOUT_FILENO;
            return;
        }
        Target t = follow_to_file(path);
        if (!t.error.empty()) {
            error_ = t.error;
            return;
        }
        path_ = t.path;
        std::vector<char> tmpl(path_.begin(), path_.end());
        const char suffix[] = ".tmp-XXXXXX";
        tmpl.insert(tmpl.end(), suffix, suffix + sizeof(suffix));
        int fd = ::mkstemp(tmpl.data());
        if (fd < 0) {
            error_ = std::strerror(errno);
            return;
        }
        if (t.existing) {
            (void)!::fchown(fd, t.existing->st_uid, t.existing->st_gid);
            ::fchmod(fd, t.existing->st_mode & 07777);
        } else {
            // A picture is an ordinary file: the mode any new file gets, not mkstemp's 0600.
            mode_t mask = ::umask(0);
            ::umask(mask);
            ::fchmod(fd, 0666 & ~mask);
        }
        fd_ = fd;
        tmp_ = tmpl.data();
        pending_files().push_back(tmp_);
    }
    ~Output() {
        if (fd_ > STDOUT_FILENO) ::close(fd_);
        if (!tmp_.empty()) ::unlink(tmp_.c_str());
        std::erase(pending_files(), tmp_);
    }
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;
    bool ok() const { return fd_ >= 0; }
    const std::string &error() const { return error_; }
    bool commit(plat::headless::Display &d) {
        if (fd_ < 0) return false;
        if (!write_png(d, fd_, error_)) return false;
        if (fd_ == STDOUT_FILENO) return true;
        int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) {
            error_ = std::strerror(errno);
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
    int fd_ = -1;  // the temporary file, or standard output
    std::string path_, tmp_, error_;
};

// How the messages name where the picture goes.
std::string place_of(const std::string &out) {
    return out == "-" ? "to standard output" : "'" + out + "'";
}

std::string frame_name(const std::string &out, long n) {
    std::string stem = out;
    // 'a.png' and 1 give 'a-0001.png'. A name without the ending, or '.png' alone, is kept whole,
    // and numbers above 9999 simply grow wider.
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".png") == 0)
        stem.resize(stem.size() - 4);
    char num[32];
    std::snprintf(num, sizeof(num), "-%04ld.png", n);
    return stem + num;
}

// What the run is asked for, read by the hooks that the loop calls.
Options g_options;
long g_frames = 0;

// After each tick of the saver window: every K-th frame written; the run goes on until the
// last tick, or until the saver has no timer to tick with.
BOOL CountTick(DWORD dwTicks) {
    const long ticks = static_cast<long>(dwTicks);
    // Tick 0 would divide evenly by any K, so it is left out, and a K of 0 is caught before the
    // division. With --every 100 and 302 ticks, frames 1 to 3 come at ticks 100, 200 and 300, and
    // the call at tick 302 returns false.
    if (ticks > 0 && g_options.every && ticks % g_options.every == 0) {
        std::string name = frame_name(g_options.out, ++g_frames);
        Output frame(name);
        if (!frame.ok() || !frame.commit(*plat::headless::current()))
            fail("cannot write '" + name + "': " + frame.error());
    }
    return ticks < g_options.ticks && wTimer;
}

// Neither path returns, whatever the return type says. The background picks the message: a file is
// blamed, with exit code 2, while with a plain colour the size is named, with exit code 1.
int NoScreen(const std::string &) {
    if (!parse_colour(g_options.background))
        fail_usage("--background: '" + g_options.background + "' is not a readable PNG image");
    fail("cannot make a screen of " + std::to_string(g_options.width) + "x" +
         std::to_string(g_options.height));
}

int16_t NoSaverWindow(void) { fail("the saver window could not be made"); }

}  // namespace

int main(int argc, char **argv) {
    g_options = parse(argc, argv);
    const Options &o = g_options;
    // The list is made before the handler is registered, so it outlives the handler's run.
    pending_files();
    std::atexit(remove_pending_files);

    RUNOPTIONS ro;
    ro.lpszProgram = kProgram;
    ro.display.kind = plat::DisplayKind::Headless;
    plat::headless::Options &ho = ro.display.headless;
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
    ro.display.calendar_time = o.time;

    Output final_out(o.out);
    if (!final_out.ok()) fail("cannot write " + place_of(o.out) + ": " + final_out.error());

    // The saver's run of "/s", stopped after the last tick with its window still up.
    ro.pfnTick = CountTick;
    ro.pfnNoDisplay = NoScreen;
    ro.pfnStartFailed = NoSaverWindow;
    RunSaver("/s", ro);

    if (!final_out.commit(*plat::headless::current()))
        fail("cannot write " + place_of(o.out) + ": " + final_out.error());
    DestroyWindow(hMainWindow);
    return 0;
}
