// control.ini deleted, a folder, unreadable or garbage while the saver runs: it draws on, reads
// the file afresh at every close request, keeps the protection and the password it had, and
// ends normally with that password.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "animation/animation.h"
#include "host/skeleton.h"
#include "platform/core/runtime.h"
#include "platform/dialog/dialog_internal.h"
#include "tests/support/program_fixture.h"
#include "tests/support/test_password.h"

using sweet_test::ProgramTest;

namespace {

// Protected by "pw1", the tests' password.
const std::string kProtected =
    std::string("[ScreenSaver.Sweetsav]\nPWProtected=1\n[ScreenSaver]\nPassword=") +
    sweet_test::kStoredTestPassword + "\n";

// Bytes of every kind, the file's delimiters among them, in lines of every length.
std::string Garbage(std::size_t n) {
    std::string out(n, '\0');
    uint32_t state = 2024;
    for (char &c : out) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    return out;
}

struct Fault {
    const char *name;
    std::function<void(const std::string &path)> apply;
};

const Fault kFaults[] = {
    {"deleted", [](const std::string &p) { std::remove(p.c_str()); }},
    {"replaced by a folder",
     [](const std::string &p) {
         std::remove(p.c_str());
         mkdir(p.c_str(), 0700);
     }},
    {"made unreadable", [](const std::string &p) { chmod(p.c_str(), 0); }},
    {"filled with garbage",
     [](const std::string &p) { std::ofstream(p, std::ios::binary) << Garbage(256 * 1024); }},
    {"filled with more than a mebibyte of garbage",
     [](const std::string &p) { std::ofstream(p, std::ios::binary) << Garbage(3 * 1024 * 1024); }},
    {"cut to half a line",
     [](const std::string &p) { std::ofstream(p, std::ios::trunc) << "[ScreenSaver.Swee"; }},
};

void Restore(const std::string &path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    std::ofstream(path) << kProtected;
    chmod(path.c_str(), 0600);
}

HWND Prompt() {
    for (HWND h : plat::top_level_windows())
        if (IsWindow(h) && plat::dialog::state_of(h) && GetDlgItem(h, 107)) return h;
    return 0;
}
bool AnyDialog() {
    for (HWND h : plat::top_level_windows())
        if (IsWindow(h) && plat::dialog::state_of(h)) return true;
    return false;
}

class ProfileFaults : public ProgramTest {
  protected:
    void SetUp() override { ResetDefSaver(); }
    void at(int64_t ms, std::function<void()> step) { screen().call_at(ms, std::move(step)); }

    // The saver's run with the fault; what went wrong, or empty.
    std::string Run(const Fault &f) {
        std::string failures;
        auto fail = [&](const std::string &what) { failures += what + "; "; };
        const std::string path = config.path();
        const int64_t t0 = plat::now_ms();
        uint32_t random_at_fault = 0;
        bool ended_in_time = false;

        at(t0 + 1000, [&] {
            random_at_fault = RandomState();
            f.apply(path);
        });
        at(t0 + 2000, [&] {
            if (!IsWindow(hMainWindow)) return fail("the saver ended at the fault");
            if (RandomState() == random_at_fault) fail("the hearts stopped at the fault");
            Restore(path);
        });
        at(t0 + 2500, [&] { screen().key(VK_SHIFT); });
        at(t0 + 3000, [&] {
            if (!Prompt()) fail("with the file back, a key did not open the prompt");
            screen().key(VK_ESCAPE, 27);
        });
        at(t0 + 3500, [&] {
            if (AnyDialog()) fail("Esc left a dialog open");
            if (!IsWindow(hMainWindow)) return fail("the saver ended at Esc");
            f.apply(path);
        });
        // A file that cannot be read takes nothing away: the next key opens the prompt, which
        // refuses an empty entry and takes the password in force.
        at(t0 + 4000, [&] { screen().key(VK_SHIFT); });
        at(t0 + 4500, [&] {
            if (!IsWindow(hMainWindow)) return fail("the saver ended at the key after the fault");
            if (!Prompt()) return fail("no prompt opened after the fault");
            screen().key(VK_RETURN, 13);  // the empty entry
        });
        at(t0 + 5000, [&] {
            if (!IsWindow(hMainWindow)) return fail("the empty entry ended the saver");
            if (AnyDialog()) screen().key(VK_RETURN, 13);  // the notice
        });
        at(t0 + 5500, [&] {
            if (AnyDialog()) fail("the notice did not close");
            ended_in_time = true;
            screen().key(VK_SHIFT);
            screen().type("pw1");
            screen().key(VK_RETURN, 13);
        });
        at(t0 + 6000, [&] {
            if (!IsWindow(hMainWindow)) return;
            ended_in_time = false;
            fail("the password in force did not end the saver");
            for (HWND h : plat::top_level_windows())
                if (IsWindow(h) && plat::dialog::state_of(h)) EndDialog(h, 0);
            PostMessage(hMainWindow, WM_CLOSE, 0, 0);
        });

        std::string line = "/s";
        int16_t code = WINMAIN(1, 0, line.data(), SW_SHOWNORMAL);
        if (code != 0) fail("exit code " + std::to_string(code));
        if (!ended_in_time) fail("the run did not end when it should");
        if (IsWindow(hMainWindow)) fail("the saver window is still there");
        return failures;
    }
};

TEST_F(ProfileFaults, TheSaverRunsOnAndEndsNormallyWhateverBecomesOfTheFile) {
    for (const Fault &f : kFaults) {
        SCOPED_TRACE(f.name);
        ResetDefSaver();
        config.write(kProtected);
        // The run is a child process of an ordinary user, so that file permissions apply even when
        // the tests run as root; it reports what went wrong on stderr and by its exit code.
        int result = sweet_test::run_unprivileged(config, [&] {
            std::string failures = Run(f);
            if (!failures.empty())
                std::fprintf(stderr, "control.ini %s: %s\n", f.name, failures.c_str());
            return failures.empty() ? 0 : 1;
        });
        EXPECT_EQ(result, 0) << "control.ini " << f.name << " (the child's messages are above)";
        Restore(config.path());
    }
}

}  // namespace
