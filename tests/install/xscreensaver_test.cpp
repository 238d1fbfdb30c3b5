// The installed module under Debian's xscreensaver on a private Xvfb: blanking runs it, hearts
// appear, unblanking ends it within a second; and the options its description offers all work.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "tests/support/xvfb.h"

namespace {

using namespace std::chrono;
using sweet_test::Child;
using sweet_test::TempDir;
using sweet_test::Xvfb;

namespace fs = std::filesystem;

// The faces of the candy hearts and of the personalised heart: no desktop shows these much.
const std::set<uint32_t> kHeartFaces = {0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF, 0xFF00FF, 0xFF80FF};

// A few hearts' worth: one candy heart's face alone covers more than a thousand pixels.
constexpr int kEnoughHeartPixels = 2000;

// Pixels of heart faces in the window (the root by default), leaving out a rectangle of it.
struct Area {
    int x = 0, y = 0, width = 0, height = 0;
    bool holds(int px, int py) const {
        return px >= x && px < x + width && py >= y && py < y + height;
    }
};
int heart_pixels(Display *dpy, ::Window w = 0, Area except = {}) {
    cairo_surface_t *s = sweet_test::screenshot(dpy, w);
    if (!s) return 0;
    int n = 0;
    for (int y = 0; y < cairo_image_surface_get_height(s); ++y)
        for (int x = 0; x < cairo_image_surface_get_width(s); ++x)
            n += !except.holds(x, y) && kHeartFaces.count(sweet_test::pixel_at(s, x, y)) ? 1 : 0;
    cairo_surface_destroy(s);
    return n;
}

std::string read_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The process's parent and state letter from /proc/PID/stat; state 0 when it is gone.
struct ProcStat {
    pid_t ppid = 0;
    char state = 0;
};
ProcStat proc_stat(pid_t pid) {
    std::string s = read_text("/proc/" + std::to_string(pid) + "/stat");
    auto close = s.rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream rest(s.substr(close + 2));
    ProcStat st;
    rest >> st.state >> st.ppid;
    return st;
}

// A reaped process is gone; one that has exited but not yet been reaped by its parent is a
// zombie. Either way it has ended.
bool ended(pid_t pid) {
    char state = proc_stat(pid).state;
    return state == 0 || state == 'Z' || state == 'X';
}

// A live process named `name` among the descendants of `ancestor`, or 0.
pid_t find_descendant(pid_t ancestor, const std::string &name) {
    for (const auto &entry : fs::directory_iterator("/proc")) {
        std::string d = entry.path().filename();
        if (d.empty() || !std::all_of(d.begin(), d.end(), ::isdigit)) continue;
        pid_t pid = std::stoi(d);
        std::string comm = read_text("/proc/" + d + "/comm");
        if (comm != name + "\n" || ended(pid)) continue;
        for (pid_t p = proc_stat(pid).ppid; p > 1; p = proc_stat(p).ppid)
            if (p == ancestor) return pid;
    }
    return 0;
}

std::vector<std::string> cmdline_of(pid_t pid) {
    std::string raw = read_text("/proc/" + std::to_string(pid) + "/cmdline");
    std::vector<std::string> args;
    std::string cur;
    for (char c : raw) {
        if (c)
            cur += c;
        else
            args.push_back(std::move(cur)), cur.clear();
    }
    return args;
}

// The installed tree, made once for all the tests: cmake --install into a DESTDIR of its own.
class Installed : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        // Readable by the unprivileged user that runs xscreensaver when the tests run as root.
        chmod(dir_->path().c_str(), 0755);
        const char *cmake = std::getenv("SWEETSAV_CMAKE");
        std::string err;
        install_code_ = sweet_test::run({cmake ? cmake : "/usr/bin/cmake", "--install",
                                         sweet_test::build_path(""), "--prefix", "/usr"},
                                        {{"DESTDIR", root()}}, seconds(120), &err);
        install_err_ = err;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        ASSERT_EQ(install_code_, std::optional<int>(0))
            << "cmake --install failed: " << install_err_;
    }
    static std::string root() { return dir_->path() + "/root"; }
    static std::string bin() { return root() + "/usr/bin"; }

    static TempDir *dir_;
    static std::optional<int> install_code_;
    static std::string install_err_;
};
TempDir *Installed::dir_ = nullptr;
std::optional<int> Installed::install_code_;
std::string Installed::install_err_;

// xscreensaver runs no display modes for root, so as root the daemon runs as nobody.
struct Runner {
    std::vector<std::string> prefix;
    uid_t uid = getuid();
    gid_t gid = getgid();
    std::string skip;
};
Runner unprivileged_runner() {
    Runner r;
    if (geteuid() != 0) return r;
    const passwd *pw = getpwnam("nobody");
    if (!pw || access("/usr/bin/setpriv", X_OK) != 0) {
        r.skip = "running as root without a user nobody and setpriv to run xscreensaver as";
        return r;
    }
    r.uid = pw->pw_uid;
    r.gid = pw->pw_gid;
    r.prefix = {"/usr/bin/setpriv", "--reuid=" + std::to_string(r.uid),
                "--regid=" + std::to_string(r.gid), "--clear-groups"};
    return r;
}

std::vector<std::string> with_prefix(const Runner &r, std::vector<std::string> argv) {
    argv.insert(argv.begin(), r.prefix.begin(), r.prefix.end());
    return argv;
}

TEST_F(Installed, XScreenSaverRunsTheModuleWhenToldToBlankAndEndsItWhenToldToUnblank) {
    if (access("/usr/bin/xscreensaver", X_OK) != 0 ||
        access("/usr/bin/xscreensaver-command", X_OK) != 0)
        GTEST_SKIP() << "xscreensaver is not installed";
    Runner runner = unprivileged_runner();
    if (!runner.skip.empty()) GTEST_SKIP() << runner.skip;

    // A home of its own whose only display mode is the installed module, started as the guide
    // tells users to: by its name, found on PATH.
    std::string home = dir_->path() + "/home";
    fs::create_directories(home + "/.config");
    std::ofstream(home + "/.xscreensaver")
        << "timeout:\t1:00:00\n"
           "cycle:\t0:00:00\n"
           "lock:\tFalse\n"
           "splash:\tFalse\n"
           "fade:\tFalse\n"
           "unfade:\tFalse\n"
           "dpmsEnabled:\tFalse\n"
           "mode:\tone\n"
           "selected:\t0\n"
           "programs:\t\"Sweetfall Hearts\" sweetsav-hack --root \\n\\\n";
    for (const auto &p : {home, home + "/.config", home + "/.xscreensaver"})
        ASSERT_EQ(chown(p.c_str(), runner.uid, runner.gid), 0) << p;

    Xvfb x(640, 480);
    ASSERT_TRUE(x.ok()) << x.error();
    sweet_test::paint_quarters(x.dpy(), DefaultRootWindow(x.dpy()), 640, 480);

    const char *path = std::getenv("PATH");
    std::map<std::string, std::string> env = {
        {"DISPLAY", x.name()},
        {"HOME", home},
        {"XDG_CONFIG_HOME", home + "/.config"},
        {"XDG_RUNTIME_DIR", ""},
        {"WAYLAND_DISPLAY", ""},
        {"XDG_SESSION_TYPE", ""},
        {"PATH", bin() + ":" + (path ? path : "/usr/bin:/bin")},
    };
    Child daemon(with_prefix(runner, {"/usr/bin/xscreensaver", "--no-splash"}), env);
    ASSERT_TRUE(daemon.started());
    auto command = [&](const char *what) {
        return sweet_test::run(with_prefix(runner, {"/usr/bin/xscreensaver-command", what}), env,
                               seconds(10));
    };
    ASSERT_TRUE(
        sweet_test::wait_until([&] { return !daemon.running() || command("-version") == 0; },
                               seconds(20), milliseconds(100)))
        << "xscreensaver did not come up: " << daemon.err();
    ASSERT_TRUE(daemon.running()) << "xscreensaver ended: " << daemon.err();
    ASSERT_EQ(heart_pixels(x.dpy()), 0)
        << "the desktop should show no heart colours before blanking";

    ASSERT_EQ(command("-activate"), 0);
    pid_t hack = 0;
    ASSERT_TRUE(sweet_test::wait_until(
        [&] { return (hack = find_descendant(daemon.pid(), "sweetsav-hack")) != 0; }, seconds(15),
        milliseconds(50)))
        << "xscreensaver did not start sweetsav-hack: " << daemon.err();
    EXPECT_EQ(cmdline_of(hack), (std::vector<std::string>{"sweetsav-hack", "--root"}));
    std::error_code ec;
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(hack) + "/exe", ec),
              fs::path(bin() + "/sweetsav-hack"))
        << "not the installed module";

    int seen = 0;
    EXPECT_TRUE(
        sweet_test::wait_until([&] { return (seen = heart_pixels(x.dpy())) >= kEnoughHeartPixels; },
                               seconds(15), milliseconds(200)))
        << "only " << seen
        << " pixels of heart colours on the screen; xscreensaver said: " << daemon.err();
    ASSERT_FALSE(ended(hack)) << "the module ended by itself: " << daemon.err();

    // From the request on, its round trip through xscreensaver included.
    auto asked = steady_clock::now();
    ASSERT_EQ(command("-deactivate"), 0);
    ASSERT_TRUE(sweet_test::wait_until([&] { return ended(hack); }, seconds(10), milliseconds(5)))
        << "the module still runs 10 s after -deactivate";
    auto took = duration_cast<milliseconds>(steady_clock::now() - asked);
    EXPECT_LT(took.count(), 1000) << "the module took " << took.count() << " ms to end";
    EXPECT_TRUE(daemon.running()) << "xscreensaver itself ended: " << daemon.err();
}

// The switches that the description's widgets put on the command line, with a value for each
// that takes one, as xscreensaver's settings program would build them.
std::vector<std::string> description_switches(const std::string &xml) {
    std::vector<std::string> args;
    static const std::regex widget(R"(<(number|string|boolean|option)\b[^>]*>)");
    static const std::regex arg(R"(\barg(-set|-unset)?="([^"]*)\")");
    for (auto w = std::sregex_iterator(xml.begin(), xml.end(), widget); w != std::sregex_iterator();
         ++w) {
        std::string tag = w->str(), kind = (*w)[1];
        for (auto a = std::sregex_iterator(tag.begin(), tag.end(), arg);
             a != std::sregex_iterator(); ++a) {
            std::istringstream words((*a)[2].str());
            for (std::string word; words >> word;)
                args.push_back(word != "%" ? word : kind == "number" ? "20" : "HAPPY DAY");
        }
    }
    return args;
}

// The settings program previews a module by running its command with --window-id appended;
// every switch the description offers must be one the module takes.
TEST_F(Installed, ModuleTakesEverySwitchOfItsDescriptionAndDrawsInThePreviewWindow) {
    std::string xml = read_text(root() + "/usr/share/xscreensaver/config/sweetsav-hack.xml");
    std::vector<std::string> switches = description_switches(xml);
    for (const char *expected : {"--speed", "--wipe", "--no-wipe", "--personalized",
                                 "--no-personalized", "--line1", "--line2", "--line3"})
        EXPECT_NE(std::find(switches.begin(), switches.end(), expected), switches.end())
            << "the description has no widget for " << expected;

    Xvfb x(640, 480);
    ASSERT_TRUE(x.ok()) << x.error();
    Display *dpy = x.dpy();
    const Area place = {100, 100, 320, 240};
    ::Window preview = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), place.x, place.y,
                                           place.width, place.height, 0, 0, 0);
    XMapWindow(dpy, preview);
    XSync(dpy, False);
    std::ostringstream id;
    id << "0x" << std::hex << preview;

    // Each widget's switches in turn (the later of a pair overrides the earlier, as in any
    // command line), then the ones the hearts show best with.
    std::vector<std::string> argv = {bin() + "/sweetsav-hack", "--root"};
    argv.insert(argv.end(), switches.begin(), switches.end());
    for (const char *a : {"--wipe", "--no-wipe", "--personalized"}) argv.push_back(a);
    argv.insert(argv.end(), {"--window-id", id.str()});
    TempDir config;
    Child hack(
        argv,
        {{"DISPLAY", x.name()}, {"XDG_CONFIG_HOME", config.path()}, {"XSCREENSAVER_WINDOW", ""}});
    ASSERT_TRUE(hack.started());

    int seen = 0;
    EXPECT_TRUE(sweet_test::wait_until(
        [&] {
            return !hack.running() || (seen = heart_pixels(dpy, preview)) >= kEnoughHeartPixels;
        },
        seconds(15), milliseconds(200)));
    ASSERT_TRUE(hack.running()) << "sweetsav-hack ended: " << hack.err();
    EXPECT_GE(seen, kEnoughHeartPixels) << "too few heart pixels in the preview window";
    EXPECT_EQ(heart_pixels(dpy, 0, place), 0) << "hearts outside the preview window";

    hack.signal(SIGTERM);
    EXPECT_EQ(hack.wait(seconds(1)), std::optional<int>(0))
        << "SIGTERM should end it with 0: " << hack.err();
}

}  // namespace
