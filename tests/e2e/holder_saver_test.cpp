// The real `sweetsav /s` under Xvfb as the holder of the screen runs it: the cover starts on the
// screen's picture and stays on top, both grabs are held and taken back, a held keyboard keeps
// it from starting, it grows with the root, only the holder talks to the server, and the holder
// and its drawing process share one CPU.
// GoogleTest first: Xlib's macros (None, Bool) would break its templates.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <signal.h>
#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/dialogs_on_screen.h"
#include "tests/support/saver_home.h"
#include "tests/support/xvfb.h"

using namespace std::chrono;
using sweet_test::Child;
using sweet_test::Xvfb;

namespace {

constexpr int kWidth = 640, kHeight = 480;

std::string read_text(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The children of a process, as the kernel lists them.
std::vector<pid_t> children_of(pid_t pid) {
    std::istringstream in(read_text("/proc/" + std::to_string(pid) + "/task/" +
                                    std::to_string(pid) + "/children"));
    std::vector<pid_t> out;
    for (pid_t p; in >> p;) out.push_back(p);
    return out;
}

// The holder's drawing process, its child, once it has one (0 if none comes within 5 s).
pid_t drawer_of(pid_t holder) {
    pid_t drawer = 0;
    sweet_test::wait_until(
        [&] {
            auto kids = children_of(holder);
            drawer = kids.empty() ? 0 : kids.front();
            return drawer != 0;
        },
        seconds(5));
    return drawer;
}

// Another client of the server, holding the keyboard (nullptr if it could not take it).
Display *keyboard_held_by_another(const Xvfb &x) {
    Display *other = XOpenDisplay(x.name().c_str());
    if (!other) return nullptr;
    if (XGrabKeyboard(other, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync,
                      CurrentTime) != GrabSuccess) {
        XCloseDisplay(other);
        return nullptr;
    }
    XSync(other, False);
    return other;
}

// The server's clients with their process ids (X-Resource): the pid and the client's id.
std::vector<std::pair<pid_t, XID>> clients_by_pid(Display *dpy) {
    std::vector<std::pair<pid_t, XID>> out;
    XResClientIdSpec spec{0, XRES_CLIENT_ID_PID_MASK};
    long n = 0;
    XResClientIdValue *ids = nullptr;
    if (XResQueryClientIds(dpy, 1, &spec, &n, &ids) != Success) return out;
    for (long i = 0; i < n; ++i)
        if (XResGetClientIdType(&ids[i]) == XRES_CLIENT_ID_PID)
            out.emplace_back(XResGetClientPid(&ids[i]), ids[i].spec.client);
    XResClientIdsDestroy(n, ids);
    return out;
}

// How many shared-memory segments the client of that process has attached (0 when it has none,
// -1 when the process has no connection).
int shm_segments_of(Display *dpy, pid_t pid) {
    for (auto [p, client] : clients_by_pid(dpy)) {
        if (p != pid) continue;
        int n = 0, segments = 0;
        XResType *types = nullptr;
        if (!XResQueryClientResources(dpy, client, &n, &types)) return -1;
        Atom shm = XInternAtom(dpy, "ShmSeg", False);
        for (int i = 0; i < n; ++i)
            if (types[i].resource_type == shm) segments += static_cast<int>(types[i].count);
        XFree(types);
        return segments;
    }
    return -1;
}

class HolderSaver : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(home.path().empty()); }

    void settings(const std::string &section_lines) const { home.write_settings(section_lines); }

    std::unique_ptr<Child> start(const Xvfb &on) const {
        return std::make_unique<Child>(
            std::vector<std::string>{sweet_test::build_path("sweetsav"), "/s"},
            home.env(on.name()));
    }

    // Whether the topmost window is the saver's cover.
    static bool saver_on_top(Display *dpy) {
        auto tops = sweet_test::mapped_top_levels(dpy);
        auto savers = sweet_test::windows_of_class(dpy, "WindowsScreenSaverClass");
        return !tops.empty() && std::find(savers.begin(), savers.end(), tops.back()) != savers.end();
    }

    static int try_keyboard(Display *dpy) {
        ::Window root = DefaultRootWindow(dpy);
        int r = XGrabKeyboard(dpy, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
        if (r == GrabSuccess) XUngrabKeyboard(dpy, CurrentTime);
        XSync(dpy, False);
        return r;
    }

    // A protected run ends by the signal; an unprotected one with 0.
    static void end(Child &saver, bool protect) {
        saver.signal(SIGTERM);
        EXPECT_EQ(saver.wait(seconds(5)), protect ? -SIGTERM : 0);
    }

    sweet_test::SaverHome home;
};

TEST_F(HolderSaver, SaverStartsOnTheScreensPictureAndCoversTheScreenOnTop) {
    for (bool shm : {true, false}) {
        SCOPED_TRACE(shm ? "shared memory" : "through the socket");
        Xvfb x(kWidth, kHeight,
               shm ? std::vector<std::string>{} : std::vector<std::string>{"-extension", "MIT-SHM"});
        ASSERT_TRUE(x.ok()) << x.error();
        sweet_test::paint_quarters(x.dpy(), DefaultRootWindow(x.dpy()), kWidth, kHeight);
        settings("Speed=1500\n");  // no heart in the first second
        auto saver = start(x);
        ::Window w = sweet_test::wait_for_saver(x.dpy(), *saver);
        ASSERT_NE(w, 0u) << saver->err();
        // The holder shows the frames from memory the server shares, where it has MIT-SHM.
        EXPECT_EQ(shm_segments_of(x.dpy(), saver->pid()) > 0, shm);
        // The screen shows the picture it had, quarter by quarter.
        cairo_surface_t *shot = sweet_test::screenshot(x.dpy());
        ASSERT_NE(shot, nullptr);
        int px[4] = {100, 500, 100, 500}, py[4] = {100, 100, 400, 400};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(sweet_test::pixel_at(shot, px[i], py[i]), sweet_test::kQuarterColours[i])
                << "quarter " << i;
        cairo_surface_destroy(shot);
        auto savers = sweet_test::windows_of_class(x.dpy(), "WindowsScreenSaverClass");
        ASSERT_EQ(savers.size(), 1u);
        EXPECT_EQ(savers[0], w);
        EXPECT_EQ(sweet_test::mapped_top_levels(x.dpy()).back(), savers[0])
            << "the saver is the topmost window";
        XWindowAttributes a;
        XGetWindowAttributes(x.dpy(), savers[0], &a);
        EXPECT_EQ(a.x, 0);
        EXPECT_EQ(a.y, 0);
        EXPECT_EQ(a.width, kWidth);
        EXPECT_EQ(a.height, kHeight);
        EXPECT_TRUE(a.override_redirect);

        // What the program draws reaches the screen, and the rest keeps the picture.
        auto share_of_picture = [&] {
            return sweet_test::share_of_quarters(x.dpy(), kWidth, kHeight, 4);
        };
        EXPECT_TRUE(sweet_test::wait_until([&] { return share_of_picture() < 1.0; }, seconds(5)))
            << "no heart reached the screen";
        EXPECT_GT(share_of_picture(), 0.9) << "a heart or two, and the picture around them";
        end(*saver, false);
    }
}

TEST_F(HolderSaver, SaverHoldsKeyboardAndPointer) {
    Xvfb x(kWidth, kHeight);
    ASSERT_TRUE(x.ok()) << x.error();
    for (bool protect : {false, true}) {
        SCOPED_TRACE(protect ? "protected" : "unprotected");
        settings(protect ? "PWProtected=1\n" : "");
        auto saver = start(x);
        ASSERT_NE(sweet_test::wait_for_saver(x.dpy(), *saver), 0u) << saver->err();
        std::this_thread::sleep_for(milliseconds(100));  // the grabs follow the cover
        ::Window root = DefaultRootWindow(x.dpy());
        EXPECT_EQ(XGrabKeyboard(x.dpy(), root, False, GrabModeAsync, GrabModeAsync, CurrentTime),
                  AlreadyGrabbed);
        EXPECT_EQ(XGrabPointer(x.dpy(), root, False, 0, GrabModeAsync, GrabModeAsync, None, None,
                               CurrentTime),
                  AlreadyGrabbed);
        end(*saver, protect);
    }
}

// The holder checks its grabs now and then, with a round trip: what the server sent before the
// answer must still reach the program at once. The test holds the server through a check and
// moves the pointer meanwhile; the move ends the saver as soon as the server goes on.
TEST_F(HolderSaver, InputThatComesWhileTheGrabsAreCheckedIsNotHeldBack) {
    Xvfb x(kWidth, kHeight);
    ASSERT_TRUE(x.ok()) << x.error();
    XWarpPointer(x.dpy(), None, DefaultRootWindow(x.dpy()), 0, 0, 0, 0, 10, 10);
    XSync(x.dpy(), False);
    auto saver = start(x);
    ASSERT_NE(sweet_test::wait_for_saver(x.dpy(), *saver), 0u) << saver->err();
    auto start_at = steady_clock::now();
    std::atomic<int64_t> released_ms{-1};
    std::thread holder([&] {
        Display *d = x.dpy();  // meanwhile only this thread uses the test's connection
        std::this_thread::sleep_for(milliseconds(700));
        XGrabServer(d);
        XSync(d, False);
        std::this_thread::sleep_for(milliseconds(600));  // a check of the grabs falls in here
        XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, 321, 123);
        XSync(d, False);
        XUngrabServer(d);
        XSync(d, False);
        released_ms = duration_cast<milliseconds>(steady_clock::now() - start_at).count();
    });
    std::optional<int> code = saver->wait(seconds(5));
    int64_t got_ms = duration_cast<milliseconds>(steady_clock::now() - start_at).count();
    holder.join();
    ASSERT_EQ(code, 0) << "the pointer's move never came; " << saver->err();
    EXPECT_GE(got_ms, released_ms) << "it ended before the move";
    EXPECT_LT(got_ms - released_ms, 400) << "the move waited " << got_ms - released_ms << " ms";
}

// Another program holds the keyboard for the whole time the saver tries: it tries for a while,
// as lockers do, then ends without a cover (quietly unprotected, exit code 3 protected).
TEST_F(HolderSaver, SaverThatCannotGrabDoesNotStart) {
    Xvfb x(kWidth, kHeight);
    ASSERT_TRUE(x.ok()) << x.error();
    Display *other = keyboard_held_by_another(x);
    ASSERT_NE(other, nullptr) << "the other client could not take the keyboard";
    for (bool protect : {false, true}) {
        SCOPED_TRACE(protect ? "protected" : "unprotected");
        settings(protect ? "PWProtected=1\n" : "");
        auto began = steady_clock::now();
        auto saver = start(x);
        EXPECT_EQ(saver->wait(seconds(5)), protect ? 3 : 0) << saver->err();
        auto took = steady_clock::now() - began;
        EXPECT_GE(took, milliseconds(500)) << "it tries for a while, as lockers do";
        EXPECT_LT(took, seconds(3));
        EXPECT_TRUE(sweet_test::windows_of_class(x.dpy(), "WindowsScreenSaverClass").empty());
    }
    XCloseDisplay(other);
}

TEST_F(HolderSaver, SaverGetsTheGrabsOnceABriefHolderLetsGo) {
    Xvfb x(kWidth, kHeight);
    ASSERT_TRUE(x.ok()) << x.error();
    Display *other = keyboard_held_by_another(x);
    ASSERT_NE(other, nullptr) << "the other client could not take the keyboard";
    std::thread release([other] {
        std::this_thread::sleep_for(milliseconds(300));
        XUngrabKeyboard(other, CurrentTime);  // only this thread uses that connection meanwhile
        XSync(other, False);
    });
    settings("PWProtected=1\n");  // a start that fails would end with 3
    auto saver = start(x);
    ::Window w = sweet_test::wait_for_saver(x.dpy(), *saver);
    release.join();
    EXPECT_NE(w, 0u) << saver->err();
    EXPECT_FALSE(saver->wait(milliseconds(1500))) << "it gave up: " << saver->err();
    EXPECT_EQ(try_keyboard(x.dpy()), AlreadyGrabbed);
    XCloseDisplay(other);
    end(*saver, true);
}

TEST_F(HolderSaver, SaverComesBackOnTopWhenAnotherWindowRises) {
    Xvfb x(kWidth, kHeight);
    ASSERT_TRUE(x.ok()) << x.error();
    auto saver = start(x);
    ::Window w = sweet_test::wait_for_saver(x.dpy(), *saver);
    ASSERT_NE(w, 0u) << saver->err();
    XSetWindowAttributes a{};
    a.override_redirect = True;
    ::Window other =
        XCreateWindow(x.dpy(), DefaultRootWindow(x.dpy()), 100, 100, 200, 200, 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect, &a);
    XMapRaised(x.dpy(), other);
    XSync(x.dpy(), False);
    EXPECT_TRUE(sweet_test::wait_until([&] { return saver_on_top(x.dpy()); }, seconds(2)));
    // Taken off the screen by someone else, it comes back, with its grabs.
    XUnmapWindow(x.dpy(), w);
    XSync(x.dpy(), False);
    EXPECT_TRUE(sweet_test::wait_until([&] { return saver_on_top(x.dpy()); }, seconds(2)));
    EXPECT_TRUE(sweet_test::wait_until([&] { return try_keyboard(x.dpy()) == AlreadyGrabbed; },
                                       seconds(3)));
    EXPECT_TRUE(saver->running()) << saver->err();
    XDestroyWindow(x.dpy(), other);
    XSync(x.dpy(), False);
    end(*saver, false);
}

// A monitor is plugged in: the cover grows with the root at once, black where nothing was drawn
// yet, and the program learns the new size (its prompt is centred on the grown screen).
TEST_F(HolderSaver, SaverGrowsWithTheRootWindow) {
    Xvfb x(800, 600);
    ASSERT_TRUE(x.ok()) << x.error();
    ASSERT_TRUE(sweet_test::set_screen_size(x.dpy(), kWidth, kHeight));
    sweet_test::paint_quarters(x.dpy(), DefaultRootWindow(x.dpy()), kWidth, kHeight);
    settings("Speed=5000\nPWProtected=1\n");  // no heart meanwhile; the empty entry unlocks
    auto saver = start(x);
    ::Window w = sweet_test::wait_for_saver(x.dpy(), *saver);
    ASSERT_NE(w, 0u) << saver->err();
    ASSERT_TRUE(sweet_test::set_screen_size(x.dpy(), 800, 600));
    ASSERT_TRUE(sweet_test::wait_until(
        [&] {
            auto savers = sweet_test::windows_of_class(x.dpy(), "WindowsScreenSaverClass");
            XWindowAttributes a;
            return !savers.empty() && XGetWindowAttributes(x.dpy(), savers.back(), &a) &&
                   a.width == 800 && a.height == 600;
        },
        seconds(2)))
        << "the saver covers the grown screen";
    std::this_thread::sleep_for(milliseconds(200));
    cairo_surface_t *shot = sweet_test::screenshot(x.dpy());
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(sweet_test::pixel_at(shot, 320, 240), sweet_test::kQuarterColours[3])
        << "what was shown stays";
    EXPECT_EQ(sweet_test::pixel_at(shot, 700, 500), 0u) << "the new area is black";
    EXPECT_EQ(sweet_test::pixel_at(shot, 799, 599), 0u) << "the new area is black";
    cairo_surface_destroy(shot);
    EXPECT_TRUE(saver_on_top(x.dpy()));
    // The program's screen is 800 wide now: the prompt comes up in the middle of it.
    ASSERT_TRUE(sweet_test::xdotool(x.name(), {"key", "Shift_L"}));
    // The prompt is over the grown screen's middle 200 x 100.
    auto prompt_in_the_middle = [&] {
        auto shown = sweet_test::dialogs_on_screen(x.dpy());
        if (shown.size() != 1) return false;
        const sweet_test::ShownDialog &d = shown[0];
        return d.x <= 300 && d.x + d.width >= 500 && d.y <= 250 && d.y + d.height >= 350;
    };
    EXPECT_TRUE(sweet_test::wait_until([&] { return prompt_in_the_middle() || !saver->running(); },
                                       seconds(5)))
        << "no prompt in the middle of the grown screen";
    // Its lower right part lies where a prompt centred on the old screen would not reach.
    shot = sweet_test::screenshot(x.dpy());
    ASSERT_NE(shot, nullptr);
    int face = 0;
    for (int y = 340; y < 380; ++y)
        for (int x0 = 480; x0 < 540; ++x0) face += sweet_test::pixel_at(shot, x0, y) == 0xC0C0C0;
    cairo_surface_destroy(shot);
    EXPECT_GT(face, 60 * 40 / 2) << "the prompt is centred on the old screen";
    ASSERT_TRUE(sweet_test::xdotool(x.name(), {"key", "Return"}));
    EXPECT_EQ(saver->wait(seconds(5)), 0);
}

// Protected or not, the run has one connection to the server: the holder's. Its drawing
// process, the holder's child, draws into memory and talks to no display.
TEST_F(HolderSaver, OnlyTheHolderOfARunHasAConnectionToTheServer) {
    Xvfb x(kWidth, kHeight);
    ASSERT_TRUE(x.ok()) << x.error();
    for (bool protect : {false, true}) {
        SCOPED_TRACE(protect ? "protected" : "unprotected");
        settings(protect ? "PWProtected=1\n" : "");
        auto saver = start(x);
        ASSERT_NE(sweet_test::wait_for_saver(x.dpy(), *saver), 0u) << saver->err();
        pid_t holder = saver->pid();  // sweetsav became the holder, in the same process
        pid_t drawer = drawer_of(holder);
        ASSERT_NE(drawer, 0) << "no drawing process";
        // Time for the hearts, and for a connection the drawing process might make.
        std::this_thread::sleep_for(milliseconds(500));
        std::vector<pid_t> of_the_run;
        for (auto [pid, client] : clients_by_pid(x.dpy())) {
            auto kids = children_of(holder);
            if (pid == holder || std::find(kids.begin(), kids.end(), pid) != kids.end())
                of_the_run.push_back(pid);
        }
        EXPECT_EQ(of_the_run, std::vector<pid_t>{holder})
            << "the drawing process is " << drawer;
        end(*saver, protect);
    }
}

// They take turns, the drawer painting and the holder showing: on one CPU a frame wakes one
// CPU, not two. Each is allowed the same single CPU, one of those this test may run on.
TEST_F(HolderSaver, TheHolderAndItsDrawingProcessShareOneCpu) {
    Xvfb x(kWidth, kHeight);
    ASSERT_TRUE(x.ok()) << x.error();
    auto saver = start(x);
    ASSERT_NE(sweet_test::wait_for_saver(x.dpy(), *saver), 0u) << saver->err();
    pid_t holder = saver->pid();
    pid_t drawer = drawer_of(holder);
    ASSERT_NE(drawer, 0) << "no drawing process";
    cpu_set_t ours;
    ASSERT_EQ(sched_getaffinity(0, sizeof ours, &ours), 0);
    for (pid_t pid : {holder, drawer}) {
        cpu_set_t theirs;
        ASSERT_EQ(sched_getaffinity(pid, sizeof theirs, &theirs), 0) << pid;
        EXPECT_EQ(CPU_COUNT(&theirs), 1) << "process " << pid;
        cpu_set_t both;
        CPU_AND(&both, &theirs, &ours);
        EXPECT_EQ(CPU_COUNT(&both), 1) << "process " << pid << " is on a CPU this test is not";
        if (pid == drawer) {
            cpu_set_t holders;
            ASSERT_EQ(sched_getaffinity(holder, sizeof holders, &holders), 0);
            EXPECT_TRUE(CPU_EQUAL(&theirs, &holders)) << "the drawer runs elsewhere";
        }
    }
    end(*saver, false);
}

}  // namespace
