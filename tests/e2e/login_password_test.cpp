// The login password end to end: `sweetsav /s` on a private Xvfb with PAM through pam_wrapper
// (pam_matrix and a password file of the test's own, no root). With "UseLoginPassword" on, the
// login password ends the run and the saver's own does not; without it, the reverse; a wrong
// entry shows the notice while the hearts go on; a PAM that cannot check never unlocks.
#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Xlib's macros (None, Bool) must come after GoogleTest's templates.
#include "tests/support/dialogs_on_screen.h"
#include "tests/support/saver_home.h"
#include "tests/support/xvfb.h"

using namespace std::chrono;
using sweet_test::Child;
using sweet_test::ShownDialog;

namespace {

constexpr int kWidth = 640, kHeight = 480;
using sweet_test::kStoredTestPassword;
constexpr char kLogin[] = "sugarheart21";  // the user's login password, in the test's passdb

// What one entry at the prompt does.
enum class Then { Notice, Ends, Stays };
struct Entry {
    const char *typed;
    Then then;
};

class LoginPassword : public ::testing::Test {
  protected:
    void SetUp() override {
#if !defined(SWEETSAV_PAM_WRAPPER) || !defined(SWEETSAV_PAM_MATRIX)
        GTEST_SKIP() << "built without pam_wrapper";
#else
        ASSERT_TRUE(x.ok()) << x.error();
        mkdir((home.path() + "/pam").c_str(), 0700);
        std::ofstream(home.path() + "/pam/passdb")
            << getpwuid(getuid())->pw_name << ":" << kLogin << ":sweetsav\n";
#endif
    }

    void Settings(bool login) {
        home.write_protected_settings(login ? "PWProtected=1\nUseLoginPassword=1\n"
                                            : "PWProtected=1\n");
    }
    // The service "sweetsav": pam_matrix over the test's password file; none at all when
    // `present` is false, so that PAM cannot check anything.
    void Service(bool present) {
        std::string path = home.path() + "/pam/sweetsav";
        if (!present) {
            std::filesystem::remove(path);
            return;
        }
#ifdef SWEETSAV_PAM_MATRIX
        std::string passdb = home.path() + "/pam/passdb";
        std::ofstream(path) << "auth required " SWEETSAV_PAM_MATRIX " passdb=" << passdb
                            << "\naccount required " SWEETSAV_PAM_MATRIX " passdb=" << passdb
                            << "\n";
#endif
    }

    std::map<std::string, std::string> env() const {
        auto e = home.env(x.name());
#ifdef SWEETSAV_PAM_WRAPPER
        e["LD_PRELOAD"] = SWEETSAV_PAM_WRAPPER;
#endif
        e["PAM_WRAPPER"] = "1";
        e["PAM_WRAPPER_SERVICE_DIR"] = home.path() + "/pam";
        // pam_wrapper's copies of the service files in a folder of this run's own, not in one
        // under /tmp that another run at the same time could be handed.
        e["PAM_WRAPPER_RUNTIME_DIR"] = home.path();
        return e;
    }

    bool xdotool(std::vector<std::string> args) {
        return sweet_test::xdotool(x.name(), std::move(args));
    }
    size_t dialogs() { return sweet_test::dialogs_on_screen(x.dpy()).size(); }

    // Whether the screen outside the dialogs changes within 5 s: the hearts go on.
    bool HeartsGoOnBesides(const std::vector<ShownDialog> &shown) {
        auto outside = [&](int px, int py) {
            for (const ShownDialog &d : shown)
                if (px >= d.x && px < d.x + d.width && py >= d.y && py < d.y + d.height)
                    return false;
            return true;
        };
        cairo_surface_t *first = sweet_test::screenshot(x.dpy());
        if (!first) return false;
        bool changed = sweet_test::wait_until(
            [&] {
                cairo_surface_t *now = sweet_test::screenshot(x.dpy());
                if (!now) return false;
                bool differs = false;
                for (int py = 0; py < kHeight && !differs; py += 4)
                    for (int px = 0; px < kWidth && !differs; px += 4)
                        differs = outside(px, py) && sweet_test::pixel_at(now, px, py) !=
                                                         sweet_test::pixel_at(first, px, py);
                cairo_surface_destroy(now);
                return differs;
            },
            seconds(5));
        cairo_surface_destroy(first);
        return changed;
    }

    // Opens the prompt with a key that types nothing, types the entry and Enter, and checks what
    // follows; a notice is sent away again, so that the next entry starts with none.
    void Try(Child &saver, const Entry &e) {
        SCOPED_TRACE(std::string("typing \"") + e.typed + "\"");
        ASSERT_TRUE(xdotool({"key", "Shift_L"}));
        ASSERT_TRUE(
            sweet_test::wait_until([&] { return dialogs() == 1 || !saver.running(); }, seconds(5)))
            << "the prompt opens; " << saver.err();
        ASSERT_TRUE(saver.running()) << saver.err();
        ASSERT_TRUE(xdotool({"type", "--delay", "20", e.typed}));
        ASSERT_TRUE(xdotool({"key", "Return"}));
        switch (e.then) {
        case Then::Ends:
            EXPECT_EQ(saver.wait(seconds(10)), 0) << saver.err();
            return;
        case Then::Notice: {
            std::vector<ShownDialog> shown;
            ASSERT_TRUE(sweet_test::wait_until(
                [&] {
                    shown = sweet_test::dialogs_on_screen(x.dpy());
                    return shown.size() == 2 || !saver.running();
                },
                seconds(10)))
                << "the wrong-password notice appears";
            ASSERT_TRUE(saver.running()) << "a wrong entry ended the run";
            EXPECT_TRUE(HeartsGoOnBesides(shown)) << "the hearts go on under the notice";
            break;
        }
        case Then::Stays:
            EXPECT_FALSE(saver.wait(milliseconds(1500)).has_value()) << "the run ended";
            break;
        }
        // Away with the notice (or whatever the failed check left open), then none is open.
        if (dialogs() > 0) {
            ASSERT_TRUE(xdotool({"key", "Return"}));
        }
        ASSERT_TRUE(sweet_test::wait_until([&] { return dialogs() == 0; }, seconds(5)));
        EXPECT_TRUE(saver.running());
    }

    sweet_test::Xvfb x{kWidth, kHeight};
    sweet_test::SaverHome home;
};

TEST_F(LoginPassword, WhichPasswordEndsTheRun) {
    struct {
        const char *what;
        bool login_setting;
        bool service;
        std::vector<Entry> entries;
    } cases[] = {
        {"with the setting, the login password",
         true,
         true,
         {{"nope", Then::Notice}, {"pw1", Then::Notice}, {kLogin, Then::Ends}}},
        {"without the setting, the saver's own password",
         false,
         true,
         {{kLogin, Then::Notice}, {"pw1", Then::Ends}}},
        {"with the setting and no PAM service, nothing",
         true,
         false,
         {{kLogin, Then::Stays}, {"pw1", Then::Stays}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Settings(c.login_setting);
        Service(c.service);
        Child saver({sweet_test::build_path("sweetsav"), "/s"}, env());
        ASSERT_NE(sweet_test::wait_for_saver(x.dpy(), saver), 0u) << saver.err();
        for (const Entry &e : c.entries) {
            Try(saver, e);
            if (HasFatalFailure()) return;
        }
        if (saver.running()) {
            // A protected run ended by a signal dies by it.
            saver.signal(SIGTERM);
            EXPECT_EQ(saver.wait(seconds(10)), -SIGTERM);
        }
        for (const char *secret : {"nope", "pw1", kLogin, kStoredTestPassword})
            EXPECT_EQ(saver.err().find(secret), std::string::npos)
                << "\"" << secret << "\" reached stderr";
    }
}

// When the drawing process keeps dying, the holder's own prompt asks PAM too: the stored password
// opens nothing there either, the login password ends the run.
TEST_F(LoginPassword, TheHoldersOwnPromptAsksForTheLoginPasswordToo) {
    Settings(true);
    Service(true);
    auto e = env();
    e["SWEETSAV_TEST_CHILD_ABORT"] = "1";
    Child saver({sweet_test::build_path("sweetsav"), "/s"}, e);
    ASSERT_TRUE(saver.started());
    ASSERT_TRUE(sweet_test::wait_until([&] { return sweet_test::holder_prompt_on_screen(x.dpy()); },
                                       seconds(10)))
        << "the holder's prompt: white text on black; " << saver.err();
    ASSERT_TRUE(xdotool({"type", "--delay", "20", "pw1"}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_FALSE(saver.wait(milliseconds(1500)).has_value()) << "the stored password ended it";
    ASSERT_TRUE(xdotool({"type", "--delay", "20", kLogin}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_EQ(saver.wait(seconds(10)), 0) << saver.err();
}

}  // namespace
