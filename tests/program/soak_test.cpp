// Soak and load on the headless display: a million ticks at 4K keep memory and drawing objects
// flat; a flood of input at the unlock prompt leaves one prompt that only the password passes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "animation/animation.h"
#include "host/skeleton.h"
#include "password/password.h"
#include "platform/core/window_internal.h"
#include "platform/dialog/dialog_internal.h"
#include "platform/gdi/gdi_internal.h"
#include "settings/settings.h"
#include "tests/support/program_fixture.h"

using sweet_test::ProgramTest;

namespace {

// Under the address checker freed memory is held back on purpose, so resident memory grows by
// design there; its leak check at exit stands in for the memory bound, and a shorter run keeps
// the sanitizer pass affordable.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressChecker = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressChecker = true;
#else
constexpr bool kAddressChecker = false;
#endif
#else
constexpr bool kAddressChecker = false;
#endif

constexpr long kTicks = kAddressChecker ? 100000 : 1000000;
constexpr long kSampleEvery = 10000;
// Samples before this tick are the warm-up: fonts, the drawing library's caches, the allocator.
constexpr long kWarmUpTicks = 50000;
// Growth allowed from the end of the warm-up to the last tick: under 2 bytes a tick over a
// million ticks, where a leak of one small object a tick would show as tens of megabytes.
constexpr long kRssSlackBytes = 2L << 20;

long ResidentBytes() {
    long size = 0, resident = 0;
    FILE *f = std::fopen("/proc/self/statm", "r");
    if (!f) return -1;
    if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = -1;
    std::fclose(f);
    return resident < 0 ? -1 : resident * sysconf(_SC_PAGESIZE);
}

struct Sample {
    long tick;
    long rss;
    size_t objects, dcs, fonts, windows;
};

class Soak : public ProgramTest {};

TEST_F(Soak, AMillionTicksAt4KKeepMemoryAndDrawingObjectsFlat) {
    plat::headless::Options o;
    o.width = 3840;
    o.height = 2160;
    screen(o);
    config.write(
        "[ScreenSaver.Sweetsav]\nDoBlackHeart=1\nShowPersonalized=1\n"
        "PersText1=HAPPY\nPersText2=VALENTINE'S\nPersText3=DAY, DEAR\n");
    hMainInstance = 1;
    load_strings();
    ASSERT_TRUE(AppInit(1, 0, SW_SHOWNORMAL, nullptr));
    ASSERT_EQ(bBlacken, 1);
    ASSERT_EQ(bShowPers, 1);
    ASSERT_EQ(wElapse, 50);

    // The entry's loop, counting the ticks and looking at the process between messages.
    std::vector<Sample> samples;
    long ticks = 0;
    long wipe_ticks = 0;
    MSG m;
    while (ticks < kTicks && GetMessage(&m, 0, 0, 0)) {
        bool tick = m.message == WM_TIMER && m.hwnd == hMainWindow && m.wParam == 200;
        if (tick && iMode == 1) ++wipe_ticks;
        TranslateMessage(&m);
        DispatchMessage(&m);
        if (tick && ++ticks % kSampleEvery == 0)
            samples.push_back({ticks, ResidentBytes(), plat::gdi::live_object_count(),
                               plat::gdi::live_dc_count(), plat::gdi::font_cache_size(),
                               plat::top_level_windows().size()});
    }
    ASSERT_EQ(ticks, kTicks) << "the saver stopped ticking";
    // 302 ticks a cycle, 51 of them wipe, starting with a wipe.
    long cycles = kTicks / 302, rest = kTicks % 302;
    EXPECT_EQ(wipe_ticks, cycles * 51 + (rest < 51 ? rest : 51));

    const Sample *base = nullptr;
    for (const Sample &s : samples) {
        EXPECT_EQ(s.objects, 0u) << "pens, brushes, regions or fonts alive between ticks at tick "
                                 << s.tick;
        EXPECT_EQ(s.dcs, 0u) << "a device context alive between ticks at tick " << s.tick;
        EXPECT_EQ(s.windows, 1u) << "windows at tick " << s.tick;
        if (s.tick < kWarmUpTicks) continue;
        if (!base) {
            base = &s;
            continue;
        }
        EXPECT_EQ(s.fonts, base->fonts) << "the font cache grew by tick " << s.tick;
        if (!kAddressChecker && s.rss >= 0 && base->rss >= 0) {
            EXPECT_LE(s.rss - base->rss, kRssSlackBytes)
                << "resident memory grew from " << base->rss << " bytes at tick " << base->tick
                << " to " << s.rss << " at tick " << s.tick;
        }
    }
    ASSERT_NE(base, nullptr);
    if (std::getenv("SWEETSAV_SOAK_LOG"))
        for (const Sample &s : samples) std::fprintf(stderr, "tick %ld rss %ld\n", s.tick, s.rss);
    RecordProperty("resident_bytes_first", std::to_string(samples.front().rss));
    RecordProperty("resident_bytes_last", std::to_string(samples.back().rss));

    // It still ends normally.
    screen().key(VK_SPACE, ' ');
    while (GetMessage(&m, 0, 0, 0)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    EXPECT_EQ(m.wParam, 0);
    EXPECT_FALSE(IsWindow(hMainWindow));
}

// "pw1" and its stored form, worked out by hand in password_scrambler_test.cpp.
constexpr char kStoredPw1[] = ";7X";

std::vector<HWND> Dialogs() {
    std::vector<HWND> out;
    for (HWND h : plat::top_level_windows())
        if (IsWindow(h) && plat::dialog::state_of(h)) out.push_back(h);
    return out;
}
HWND Prompt() {
    for (HWND h : Dialogs())
        if (GetDlgItem(h, 107)) return h;
    return 0;
}
size_t Prompts() {
    size_t n = 0;
    for (HWND h : Dialogs()) n += GetDlgItem(h, 107) != 0;
    return n;
}

class Flood : public ProgramTest {
  protected:
    void SetUp() override { ResetDefSaver(); }
    void at(int64_t ms, std::function<void()> step) {
        screen().call_at(plat::now_ms() + ms, std::move(step));
    }
};

// Ten thousand events of every kind that leaves a prompt open: typed characters, key releases,
// Alt+F4, pointer moves all over the screen and clicks of every button outside the prompt.
void FloodInput(plat::headless::Display &d, const RECT &prompt) {
    const int w = d.screen_width(), h = d.screen_height();
    uint32_t state = 12345;  // a fixed sequence, so that a failure repeats
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return (state >> 8) & 0xFFFF;
    };
    int events = 0;
    while (events < 10000) {
        int x = next() % w, y = next() % h;
        bool outside = x < prompt.left || x >= prompt.right || y < prompt.top || y >= prompt.bottom;
        switch (next() % 6) {
        case 0: {
            char c = "abcdefghijklmnopqrstuvwxyz0123456789"[next() % 36];
            d.type(std::string(1, c));
            events += 2;
            break;
        }
        case 1:
            d.key_up('Q');
            events += 1;
            break;
        case 2:
            d.key(VK_F4, 0, true);
            events += 2;
            break;
        case 3:
        case 4:
            d.move_mouse(x, y);
            events += 1;
            break;
        default:
            if (!outside) break;
            d.click(x, y, next() % 2 ? plat::MouseButton::Left : plat::MouseButton::Right);
            events += 2;
            break;
        }
    }
}

TEST_F(Flood, TenThousandEventsWhileThePromptIsOpenLeaveOnePromptAndOnlyThePasswordEndsTheSaver) {
    config.write("[ScreenSaver.Sweetsav]\nPWProtected=1\n[ScreenSaver]\nPassword=" +
                 std::string(kStoredPw1) + "\n");
    HWND prompt = 0;
    uint32_t random_before = 0;
    at(100, [&] { screen().key(VK_SPACE, ' '); });
    at(200, [&] {
        prompt = Prompt();
        ASSERT_NE(prompt, 0) << "a key opens the prompt";
        RECT r;
        GetWindowRect(prompt, &r);
        random_before = RandomState();
        FloodInput(screen(), r);
    });
    at(5000, [&] {
        EXPECT_EQ(Prompts(), 1u) << "exactly one prompt after the flood";
        EXPECT_EQ(Prompt(), prompt) << "and it is the first one";
        EXPECT_EQ(Dialogs().size(), 1u) << "no notice, no second dialog";
        EXPECT_TRUE(IsWindow(hMainWindow));
        EXPECT_NE(RandomState(), random_before) << "the hearts went on behind the prompt";
        HWND field = GetDlgItem(prompt, 107);
        EXPECT_LE(GetWindowTextLength(field), 20) << "the field takes no more than 20 characters";
        // What the flood typed is a wrong password: the notice, then the saver stays.
        screen().key(VK_RETURN, 13);
    });
    at(5100, [&] {
        EXPECT_EQ(Dialogs().size(), 2u) << "the notice is over the prompt";
        screen().key(VK_RETURN, 13);
    });
    at(5200, [&] {
        EXPECT_TRUE(Dialogs().empty());
        EXPECT_TRUE(IsWindow(hMainWindow)) << "a wrong password keeps the saver";
        screen().key('A', 'a');
    });
    at(5300, [&] {
        EXPECT_EQ(Prompts(), 1u) << "the next key opens one new prompt";
        screen().type("pw1");
        screen().key(VK_RETURN, 13);
    });
    // A saver still up long after the script is closed, and the case fails.
    at(120000, [] {
        if (!IsWindow(hMainWindow)) return;
        ADD_FAILURE() << "the saver was still running after two minutes";
        for (HWND h : Dialogs()) EndDialog(h, -2);
        PostMessage(hMainWindow, WM_CLOSE, 0, 0);
    });
    std::string line = "/s";
    EXPECT_EQ(WINMAIN(1, 0, line.data(), SW_SHOWNORMAL), 0);
    EXPECT_FALSE(IsWindow(hMainWindow)) << "the right password ends the saver";
}

}  // namespace
