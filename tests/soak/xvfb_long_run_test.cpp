// Long runs on Xvfb with Speed=1 and Speed=0, both the shortest interval the timers have (10 ms):
// a key opens the prompt within 200 ms throughout and ends the saver within 200 ms at the end.
// Labelled long (two minutes each); scripts/long-runs.sh gives them ten.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "tests/support/dialogs_on_screen.h"
#include "tests/support/saver_home.h"
#include "tests/support/xvfb.h"

using namespace std::chrono;
using sweet_test::Child;
using sweet_test::Xvfb;

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr auto kAnswerWithin = milliseconds(200);
constexpr auto kProbeEvery = seconds(15);

int64_t ResidentKib(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6);
    return -1;
}

// The prompt and the notice are composed into the saver's frame: their pixels tell them.
size_t Popups(Display *dpy, ::Window) { return sweet_test::dialogs_on_screen(dpy).size(); }

// Sends a key and measures until `answered` holds (polled every 2 ms); the time includes
// starting xdotool, so it is the user's view or worse.
milliseconds KeyAndWait(const std::string &display, const char *key,
                        const std::function<bool()> &answered) {
    auto t0 = steady_clock::now();
    sweet_test::run({"/usr/bin/xdotool", "key", key}, {{"DISPLAY", display}}, seconds(10));
    sweet_test::wait_until(answered, seconds(5), milliseconds(2));
    return duration_cast<milliseconds>(steady_clock::now() - t0);
}

class LongRun : public ::testing::TestWithParam<int> {};

TEST_P(LongRun, TheSaverKeepsAnsweringInputAtTheShortestInterval) {
    const char *env_seconds = std::getenv("SWEETSAV_LONG_RUN_SECONDS");
    const auto length = seconds(env_seconds ? std::atoi(env_seconds) : 600);
    Xvfb x(kWidth, kHeight);
    ASSERT_TRUE(x.ok()) << x.error();
    sweet_test::paint_quarters(x.dpy(), DefaultRootWindow(x.dpy()), kWidth, kHeight);
    sweet_test::SaverHome home;
    auto settings = [&](int protect) {
        home.write_settings("Speed=" + std::to_string(GetParam()) +
                            "\nDoBlackHeart=1\nShowPersonalized=1\nPersText1=LONG\nPersText2=RUN\n"
                            "PersText3=HEARTS\nPWProtected=" +
                            std::to_string(protect) + "\n");
    };
    settings(1);  // no password stored: the empty entry is the right one
    Child saver({sweet_test::build_path("sweetsav"), "/s"}, home.env(x.name()));
    ::Window w = sweet_test::wait_for_saver(x.dpy(), saver);
    ASSERT_NE(w, 0u) << saver.err();

    const auto start = steady_clock::now();
    const int64_t rss_start = ResidentKib(saver.pid());
    int64_t rss_max = rss_start;
    milliseconds worst{0};
    int probes = 0;
    while (steady_clock::now() - start < length) {
        std::this_thread::sleep_for(
            std::min<steady_clock::duration>(kProbeEvery, length - (steady_clock::now() - start)));
        ASSERT_TRUE(saver.running()) << "the saver ended by itself: " << saver.err();
        rss_max = std::max(rss_max, ResidentKib(saver.pid()));
        milliseconds opened = KeyAndWait(x.name(), "a", [&] { return Popups(x.dpy(), w) == 1; });
        ASSERT_EQ(Popups(x.dpy(), w), 1u) << "no prompt after a key, " << probes << " probes in";
        EXPECT_LE(opened, kAnswerWithin) << "the prompt took " << opened.count() << " ms";
        worst = std::max(worst, opened);
        ++probes;
        KeyAndWait(x.name(), "Escape", [&] { return Popups(x.dpy(), w) == 0; });
        ASSERT_EQ(Popups(x.dpy(), w), 0u) << "Esc did not close the prompt";
    }

    // Protection that was on at the start stays on, even switched off in the file: a key opens
    // the prompt, and the empty entry, the right one with no password stored, ends the saver.
    settings(0);
    KeyAndWait(x.name(), "Shift_L", [&] { return Popups(x.dpy(), w) == 1; });
    ASSERT_EQ(Popups(x.dpy(), w), 1u) << "protection switched off in the file ended the saver";
    milliseconds ended = KeyAndWait(x.name(), "Return", [&] { return !saver.running(); });
    EXPECT_EQ(saver.wait(seconds(5)), 0);
    EXPECT_LE(ended, kAnswerWithin) << "the saver took " << ended.count() << " ms to end";
    std::printf(
        "interval %d ms, %lld s: %d probes, slowest prompt %lld ms, end %lld ms, resident %lld -> "
        "%lld KiB\n",
        GetParam(), static_cast<long long>(length.count()), probes,
        static_cast<long long>(worst.count()), static_cast<long long>(ended.count()),
        static_cast<long long>(rss_start), static_cast<long long>(rss_max));
}

INSTANTIATE_TEST_SUITE_P(Intervals, LongRun, ::testing::Values(1, 0),
                         [](const testing::TestParamInfo<int> &i) {
                             return "Speed" + std::to_string(i.param);
                         });

}  // namespace
