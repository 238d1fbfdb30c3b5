// Message boxes: a modal box with the text (line breaks kept), the caption, an OK button that
// Enter, Escape, Space, a click and Close all press, and the stop icon only when asked for.
#include <gtest/gtest.h>

#include "platform/controls/controls.h"
#include "platform/core/window_internal.h"
#include "platform/dialog/dialog_internal.h"
#include "platform/resource/resource.h"
#include "tests/support/dialog_fixture.h"

namespace {

using namespace sweet_test;

// Opens message boxes and answers them with scripted input while the MessageBox call is still
// waiting, then checks what came back. The tests hand `script` a list of steps and a callable that
// makes the call; a step runs while the box is up, copies what it sees into locals captured by
// reference, and presses something that closes the box so the call can return. The assertions
// follow, when the window no longer exists. The owner test instead opens its box from inside a
// dialog's WM_COMMAND, so two modal runs are nested there.
const char kBadOld[] =
    "The value for Old Password is not correct.\n\nCheck your screen-saver password, and then try "
    "again.";

class MessageBoxes : public DialogTest {
  public:
    // Relies on an open box being the active window, so it is meaningful only inside a step,
    // before the box is answered.
    HWND box() const { return GetActiveWindow(); }
    // Gives the first child of kind Icon, or 0 for a box without one. The handle must name a live
    // window, since the lookup's result is dereferenced at once.
    HWND icon_of(HWND b) const {
        for (HWND c : plat::find_window(b)->children)
            if (plat::controls::kind_of(c) == plat::controls::Kind::Icon) return c;
        return 0;
    }
};

TEST_F(MessageBoxes, EveryWayToAnswerGivesOk) {
    struct Case {
        const char *what;
        std::function<void(MessageBoxes &)> answer;
    };
    const Case cases[] = {
        {"Enter", [](MessageBoxes &t) { t.key(VK_RETURN, 13); }},
        {"Escape", [](MessageBoxes &t) { t.key(VK_ESCAPE, 27); }},
        {"Space", [](MessageBoxes &t) { t.key(VK_SPACE, ' '); }},
        {"a click on OK", [](MessageBoxes &t) { t.click(GetDlgItem(t.box(), IDOK)); }},
        {"Close", [](MessageBoxes &t) { PostMessage(t.box(), WM_SYSCOMMAND, SC_CLOSE, 0); }},
    };
    for (const Case &c : cases) {
        bool was_open = false;
        int16_t r =
            script({[&] {
                       // Noted before the answer, because afterwards there is no box left to see.
                       was_open = box() != 0;
                       c.answer(*this);
                   }},
                   [&] { return MessageBox(0, kBadOld, "Change Password", MB_OK | MB_ICONHAND); });
        EXPECT_TRUE(was_open) << c.what;
        EXPECT_EQ(r, IDOK) << c.what;
        EXPECT_TRUE(plat::top_level_windows().empty()) << c.what << ": the box is gone";
    }
}

TEST_F(MessageBoxes, ShowTheirCaptionTextAndIconAsAsked) {
    struct Case {
        UINT type;
        HICON icon;
    };
    const Case cases[] = {{MB_OK | MB_ICONHAND, LoadIcon(0, IDI_HAND)},
                          {MB_OK, 0},
                          {MB_ICONEXCLAMATION, LoadIcon(0, IDI_EXCLAMATION)}};
    for (const Case &c : cases) {
        char caption[32] = "", text[200] = "";
        HWND icon = 0;
        // Stays 0 when there is no icon control, which is just what the case without an icon
        // expects.
        LRESULT icon_held = 0;
        int text_height = 0, line = 0;
        RECT r{};
        script({[&] {
                   GetWindowText(box(), caption, sizeof caption);
                   GetDlgItemText(box(), -1, text, sizeof text);
                   icon = icon_of(box());
                   if (icon) icon_held = SendMessage(icon, STM_GETICON, 0, 0);
                   RECT t;
                   GetWindowRect(GetDlgItem(box(), -1), &t);
                   text_height = t.bottom - t.top;
                   GetWindowRect(box(), &r);
                   int cw = 0;
                   // The font is made only for the line height it writes to `line`, so it can be
                   // deleted at once.
                   HFONT f = plat::dialog::make_dialog_font(8, "MS Sans Serif", cw, line);
                   DeleteObject(f);
                   key(VK_RETURN, 13);
               }},
               [&] { return MessageBox(0, kBadOld, "Change Password", c.type); });
        EXPECT_STREQ(caption, "Change Password");
        EXPECT_STREQ(text, kBadOld);
        EXPECT_EQ(icon != 0, c.icon != 0) << c.type;
        EXPECT_EQ(static_cast<HICON>(icon_held), c.icon) << c.type;
        // The text holds two consecutive line breaks, giving three rows; with a line height of 13
        // the control must be 39 high. A wrapped sentence would add a row and fail here.
        EXPECT_EQ(text_height, 3 * line) << "two lines of text and the empty line between";
        // Centred on the 800 x 600 screen.
        EXPECT_LE(std::abs((r.left + r.right) / 2 - 400), 1);
        EXPECT_LE(std::abs((r.top + r.bottom) / 2 - 300), 1);
    }
}

TEST_F(MessageBoxes, AreModalOverTheirOwnerAndGiveItBackItsFocus) {
    bool owner_disabled = false;
    // Neither an id nor the -1 stored for "no focus", so a responder that never ran shows up as
    // -2.
    int focus_after = -2;
    int16_t box_result = 0;
    set_dlg_responder([&](HWND h, UINT m, WPARAM w, LPARAM) -> std::optional<BOOL> {
        if (m == WM_COMMAND && w == 109) {
            box_result =
                MessageBox(h, "Not enough memory to start Help.", "Sweetfall Hearts", MB_OK);
            // Read as soon as MessageBox returns, still inside the WM_COMMAND handler: the focus
            // must be back before the caller goes on.
            focus_after = GetFocus() ? GetWindowWord(GetFocus(), GWW_ID) : -1;
            return TRUE;
        }
        return std::nullopt;
    });
    run(2000, 0,
        {[&] { SetFocus(item(105)); }, [&] { alt('h'); },
         [&] {
             owner_disabled = !IsWindowEnabled(dlg());
             key(VK_RETURN, 13);
         },
         [&] { key(VK_ESCAPE, 27); }});
    EXPECT_TRUE(owner_disabled);
    EXPECT_EQ(box_result, IDOK);
    EXPECT_EQ(focus_after, 105) << "the field that had the focus has it again";
}

TEST_F(MessageBoxes, ABoxThatCannotBeMadeReturnsZero) {
    // No step is scripted, as no box opens that would need an answer.
    plat::inject_fault(plat::Fault::CreateDialog);
    EXPECT_EQ(MessageBox(0, "x", "y", MB_OK), 0);
}

}  // namespace
