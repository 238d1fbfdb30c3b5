// Soak and load on the headless display: a hundred thousand ticks at 4K leave nothing behind,
// and a flood of input at the unlock prompt leaves one prompt that only the password passes.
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
#include "platform/core/runtime.h"
#include "platform/dialog/dialog_internal.h"
#include "platform/gdi/gdi_internal.h"
#include "settings/settings.h"
#include "tests/support/leak_watch.h"
#include "tests/support/program_fixture.h"
#include "tests/support/test_password.h"

using sweet_test::ProgramTest;

namespace {

// A leak of one small object a tick shows in the counters of a hundred thousand ticks: drawing
// objects, device contexts, windows and timers must be back where they were between ticks, and
// the heap bytes in use stay flat after the warm-up. A million-tick run is in tests/soak.
constexpr long kTicks = 100000;
constexpr long kSampleEvery = 5000;

class Soak : public ProgramTest {
  protected:
    // The saver with the wipe and the personalised hearts, so every drawing path runs.
    void StartSaver(int width, int height) {
        plat::headless::Options o;
        o.width = width;
        o.height = height;
        screen(o);
        config.write(
            "[ScreenSaver.Sweetsav]\nDoBlackHeart=1\nShowPersonalized=1\n"
            "PersText1=HAPPY\nPersText2=VALENTINE'S\nPersText3=DAY, DEAR\n");
        hMainInstance = 1;
        load_strings();
        ASSERT_TRUE(AppInit(1, 0, SW_SHOWNORMAL, nullptr));
        ASSERT_EQ(bBlacken, 1);
        ASSERT_EQ(bShowPers, 1);
    }
    void EndSaver() {
        MSG m;
        screen().key(VK_SPACE, ' ');
        while (GetMessage(&m, 0, 0, 0)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
        EXPECT_EQ(m.wParam, 0);
        EXPECT_FALSE(IsWindow(hMainWindow));
    }
};

std::string Lines(const std::vector<std::string> &found) {
    std::string out;
    for (const std::string &line : found) out += "\n  " + line;
    return out;
}

TEST_F(Soak, AHundredThousandTicksAt4KLeaveNothingBehind) {
    StartSaver(3840, 2160);
    sweet_test::SoakRun run = sweet_test::RunSaverTicks(kTicks, kSampleEvery);
    ASSERT_EQ(run.ticks, kTicks) << "the saver stopped ticking";
    // 302 ticks a cycle, 51 of them wipe, starting with a wipe.
    long cycles = kTicks / 302, rest = kTicks % 302;
    EXPECT_EQ(run.wipe_ticks, cycles * 51 + (rest < 51 ? rest : 51));
    std::vector<std::string> found = sweet_test::JudgeLeaks(run.samples);
    EXPECT_TRUE(found.empty()) << "left behind:" << Lines(found);
    if (std::getenv("SWEETSAV_SOAK_LOG"))
        for (const sweet_test::LeakSample &s : run.samples)
            std::fprintf(stderr, "tick %ld heap %lld\n", s.tick, s.heap_bytes);
    EndSaver();
}

// The watch itself: the same run with one 16-byte block kept a tick, and with one pen a tick
// never deleted, must each be caught.
TEST_F(Soak, TheLeakWatchCatchesOneSmallObjectLeakedATick) {
    StartSaver(640, 480);
    std::vector<void *> kept;
    kept.reserve(kTicks);
    std::vector<HPEN> pens;
    pens.reserve(kTicks);
    long n = 0;
    // The handle table holds 16-bit handles, so the pens leak only over the last samples.
    sweet_test::SoakRun run = sweet_test::RunSaverTicks(kTicks, kSampleEvery, [&] {
        kept.push_back(std::malloc(16));
        if (++n > kTicks - 3 * kSampleEvery) pens.push_back(CreatePen(PS_SOLID, 1, 0));
    });
    ASSERT_EQ(run.ticks, kTicks);
    std::vector<std::string> found = sweet_test::JudgeLeaks(run.samples);
    bool heap = false, objects = false;
    for (const std::string &line : found) {
        heap |= line.find("heap grew") != std::string::npos;
        objects |= line.find("pens, brushes") != std::string::npos;
    }
    if (sweet_test::HeapBytesAreCounted()) {
        EXPECT_TRUE(heap) << "a 16-byte block a tick went unseen:" << Lines(found);
    }
    EXPECT_TRUE(objects) << "pens never deleted went unseen:" << Lines(found);
    for (void *p : kept) std::free(p);
    for (HPEN p : pens) DeleteObject(p);
    EndSaver();
}

using sweet_test::kStoredTestPassword;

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
                 std::string(kStoredTestPassword) + "\n");
    HWND prompt = 0;
    uint32_t random_before = 0;
    at(100, [&] { screen().key(VK_SHIFT); });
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
        screen().key(VK_SHIFT);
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
