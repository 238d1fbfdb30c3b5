// Buttons under the mouse and on the screen: a click is a press and a release inside; an auto
// check box toggles; a greyed button ignores clicks; the default button's frame is heavier; the
// focused button carries the dotted mark; a group box lets clicks through to what it frames.
#include <gtest/gtest.h>

#include "platform/resource/resource.h"
#include "tests/support/dialog_fixture.h"
#include "tests/support/program_fixture.h"

namespace {

using namespace sweet_test;

constexpr const char kTemplate[] = R"(
DIALOG 930 10 10 200 100
STYLE 0x80C800C0
CAPTION "Buttons"
FONT 8 "MS Sans Serif"
CONTROL 20 BUTTON "Group" 2 2 190 60 0x50000007
CONTROL 21 BUTTON "&Push" 10 14 50 14 0x50010000
CONTROL 22 BUTTON "&Mark" 10 34 80 10 0x50010003
CONTROL 23 BUTTON "Greyed" 70 14 50 14 0x58010000
CONTROL 1 BUTTON "OK" 10 70 50 14 0x50010001
CONTROL 2 BUTTON "Cancel" 70 70 50 14 0x50010000
END
)";

class Buttons : public DialogTest {
  public:
    Buttons() { plat::resource::add_test_dialogs(kTemplate); }

    std::vector<int> clicks() const {
        std::vector<int> ids;
        for (const Msg &m : recorder.of({WM_COMMAND}))
            if (HIWORD(m.lParam) == 0 && m.wParam != IDCANCEL) ids.push_back(m.wParam);
        return ids;
    }
    POINT centre(int id) const {
        RECT r;
        GetWindowRect(item(static_cast<int16_t>(id)), &r);
        return POINT{static_cast<int16_t>((r.left + r.right) / 2),
                     static_cast<int16_t>((r.top + r.bottom) / 2)};
    }
    void press(POINT p) {
        plat::Event e;
        e.kind = plat::EventKind::ButtonDown;
        e.x = p.x;
        e.y = p.y;
        screen().inject(e);
    }
    void release(POINT p) {
        plat::Event e;
        e.kind = plat::EventKind::ButtonUp;
        e.x = p.x;
        e.y = p.y;
        screen().inject(e);
    }
};

// What the screen shows at one moment.
class Snapshot {
  public:
    explicit Snapshot(plat::headless::Display &d) : img_(d.composite()) {}
    ~Snapshot() { cairo_surface_destroy(img_); }
    uint32_t at(int x, int y) const { return pixel(img_, x, y); }
    // The longest run, on any row of the control, of black pixels two apart with others between.
    int longest_dotted_run(HWND control) const {
        RECT r;
        GetWindowRect(control, &r);
        int best = 0;
        for (int y = r.top + 2; y < r.bottom - 2; ++y)
            for (int x0 = r.left + 2; x0 < r.left + 4; ++x0) {
                int run = 0;
                for (int x = x0; x + 1 < r.right - 2; x += 2) {
                    if (at(x, y) == 0 && at(x + 1, y) != 0)
                        best = std::max(best, ++run);
                    else
                        run = 0;
                }
            }
        return best;
    }

  private:
    cairo_surface_t *img_;
};

TEST_F(Buttons, APressAndAReleaseInsideIsAClick) {
    struct Case {
        const char *what;
        int id;
        bool release_inside;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"inside", 21, true, {21}},
        {"released outside", 21, false, {}},
        {"a greyed button", 23, true, {}},
        {"the group box frame", 20, true, {}},
    };
    for (const Case &c : cases) {
        recorder.clear();
        run(930, 0,
            {[&] {
                 POINT p = c.id == 20
                               ? POINT{static_cast<int16_t>(centre(22).x + 100), centre(22).y}
                               : centre(c.id);
                 press(p);
                 if (!c.release_inside) screen().move_mouse(5, 5), p = POINT{5, 5};
                 release(p);
             },
             [&] { key(VK_ESCAPE, 27); }});
        EXPECT_EQ(clicks(), c.expected) << c.what;
    }
}

TEST_F(Buttons, AClickGivesAPushButtonTheFocus) {
    int focus = -2;
    run(930, 0,
        {[&] { click(item(21)); }, [&] { focus = focus_id(); }, [&] { key(VK_ESCAPE, 27); }});
    EXPECT_EQ(focus, 21);
}

TEST_F(Buttons, AnAutoCheckBoxTogglesOnEachClickBeforeItsParentHears) {
    std::vector<UINT> marks;
    set_dlg_responder([&](HWND h, UINT m, WPARAM w, LPARAM) -> std::optional<BOOL> {
        if (m == WM_COMMAND && w == 22) marks.push_back(IsDlgButtonChecked(h, 22));
        return std::nullopt;
    });
    run(930, 0, {[&] { click(item(22)); }, [&] { click(item(22)); }, [&] { key(VK_ESCAPE, 27); }});
    EXPECT_EQ(marks, (std::vector<UINT>{1, 0}));
}

TEST_F(Buttons, CheckDlgButtonAndTheCheckMessages) {
    std::vector<UINT> got;
    run(930, 0,
        {[&] {
             got.push_back(IsDlgButtonChecked(dlg(), 22));
             CheckDlgButton(dlg(), 22, 1);
             got.push_back(IsDlgButtonChecked(dlg(), 22));
             SendDlgItemMessage(dlg(), 22, BM_SETCHECK, 0, 0);
             got.push_back(IsDlgButtonChecked(dlg(), 22));
             CheckDlgButton(dlg(), 21, 1);
             got.push_back(IsDlgButtonChecked(dlg(), 21));  // a push button has no mark
             got.push_back(IsDlgButtonChecked(dlg(), 999));
         },
         [&] { key(VK_ESCAPE, 27); }});
    EXPECT_EQ(got, (std::vector<UINT>{0, 1, 0, 0, 0}));
}

TEST_F(Buttons, TheDefaultButtonHasTheHeavierFrameAndTheFocusedOneTheDottedMark) {
    // Just inside the frame's top edge, halfway along: black on the second row of the default
    // button only; and the dotted mark runs across the focused button's face around its text.
    uint32_t ok_row2 = 0, cancel_row2 = 0;
    int dots_focused = 0, dots_unfocused = 0;
    run(930, 0,
        {[&] { SetFocus(item(IDCANCEL)); },
         [&] {
             Snapshot shot(screen());
             RECT ok, cancel;
             GetWindowRect(item(IDOK), &ok);
             GetWindowRect(item(IDCANCEL), &cancel);
             ok_row2 = shot.at((ok.left + ok.right) / 2, ok.top + 1);
             cancel_row2 = shot.at((cancel.left + cancel.right) / 2, cancel.top + 1);
             dots_focused = shot.longest_dotted_run(item(IDCANCEL));
             dots_unfocused = shot.longest_dotted_run(item(21));
         },
         [&] { key(VK_ESCAPE, 27); }});
    // With the focus on Cancel, Cancel is drawn as the default for the moment.
    EXPECT_EQ(cancel_row2, 0x000000u);
    EXPECT_NE(ok_row2, 0x000000u);
    EXPECT_GT(dots_focused, 8);
    EXPECT_LT(dots_unfocused, 3);
}

TEST_F(Buttons, AGreyedButtonsTextIsGrey) {
    int black = 0, grey = 0;
    run(930, 0,
        {[&] {
             Snapshot shot(screen());
             RECT r;
             GetWindowRect(item(23), &r);
             for (int y = r.top + 3; y < r.bottom - 3; ++y)
                 for (int x = r.left + 3; x < r.right - 3; ++x) {
                     uint32_t p = shot.at(x, y);
                     if (p == 0x000000) ++black;
                     if (p == 0x808080) ++grey;
                 }
         },
         [&] { key(VK_ESCAPE, 27); }});
    EXPECT_EQ(black, 0);
    EXPECT_GT(grey, 20);
}

}  // namespace
