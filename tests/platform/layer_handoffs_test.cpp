// What a higher layer hands down instead of being read from below: a dialog's font reaches its
// controls through WM_SETFONT, the display's change of a window's size arrives as WM_SIZE, and
// the core gives the display each window's icon.
#include <gtest/gtest.h>

#include "platform/core/window_internal.h"
#include "platform/dialog/dialog_internal.h"
#include "platform/resource/resource.h"
#include "tests/support/dialog_fixture.h"

namespace {

using namespace sweet_test;

// Builds a small dialog of three controls from template text and compares what the layers above
// were told with what the controls, the message queue and the test display report. The constructor
// creates the dialog but checks nothing, so each test first asserts that dlg is not 0. The
// destructor destroys the window only if it still exists.
class LayerHandoffs : public DialogTest {
  public:
    LayerHandoffs() {
        plat::resource::add_test_dialogs(
            "DIALOG 941 0 0 200 60\nSTYLE 0x80C800C0\nCAPTION \"Handoffs\"\nFONT 8 \"Helv\"\n"
            "CONTROL 11 EDIT \"\" 4 4 190 12 0x50810080\n"
            "CONTROL 12 STATIC \"label\" 4 20 40 10 0x50000000\n"
            "CONTROL 13 BUTTON \"OK\" 50 20 40 14 0x50010001\nEND\n");
        dlg = plat::dialog::create_dialog(*plat::resource::dialog_template(941), 1, 0,
                                          recording_dlgproc, 0);
    }
    ~LayerHandoffs() override {
        if (IsWindow(dlg)) DestroyWindow(dlg);
    }
    HWND dlg = 0;
};

TEST_F(LayerHandoffs, ControlsHoldTheFontTheirDialogGaveThem) {
    ASSERT_NE(dlg, 0);
    plat::dialog::DialogState *s = plat::dialog::state_of(dlg);
    ASSERT_NE(s, nullptr);
    // WM_GETFONT answers 0 for a control without a font, so with a font of 0 here the loop below
    // could pass although nothing was handed down.
    ASSERT_NE(s->font, 0);
    for (int16_t id : {11, 12, 13}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(static_cast<HFONT>(SendDlgItemMessage(dlg, id, WM_GETFONT, 0, 0)), s->font);
    }
    HFONT other = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    // One control is changed and another asked afterwards, which shows that the font is held per
    // control and not looked up from the dialog.
    SendDlgItemMessage(dlg, 12, WM_SETFONT, other, 0);
    EXPECT_EQ(static_cast<HFONT>(SendDlgItemMessage(dlg, 12, WM_GETFONT, 0, 0)), other);
    EXPECT_EQ(static_cast<HFONT>(SendDlgItemMessage(dlg, 11, WM_GETFONT, 0, 0)), s->font)
        << "the others keep theirs";
}

TEST_F(LayerHandoffs, ANewSizeFromTheDisplayIsPostedAsWmSize) {
    ASSERT_NE(dlg, 0);
    plat::Window *w = plat::find_window(dlg);
    ASSERT_NE(w, nullptr);
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    plat::Event ev;
    ev.kind = plat::EventKind::Resize;
    // The display knows windows by their native handle, not by HWND, hence the lookup through
    // find_window.
    ev.window = w->native;
    ev.width = 320;
    ev.height = 240;
    screen().inject(ev);
    // The queue was emptied first, so a WM_SIZE found now comes from the injected event.
    ASSERT_TRUE(PeekMessage(&m, 0, WM_SIZE, WM_SIZE, PM_REMOVE));
    EXPECT_EQ(m.hwnd, dlg);
    EXPECT_EQ(LOWORD(m.lParam), 320);
    EXPECT_EQ(HIWORD(m.lParam), 240);
}

TEST_F(LayerHandoffs, TheDisplayIsGivenTheProgramsIcon) {
    ASSERT_NE(dlg, 0);
    plat::Window *w = plat::find_window(dlg);
    ASSERT_NE(w, nullptr);
    const auto &natives = screen().windows();
    auto it = natives.find(w->native);
    ASSERT_NE(it, natives.end());
    ASSERT_TRUE(it->second.desc.icon) << "a dialog's class has no icon: the program's is shown";
    auto program = plat::resource::program_icon();
    ASSERT_TRUE(program);
    EXPECT_EQ(it->second.desc.icon->width, 32);
    EXPECT_EQ(it->second.desc.icon->height, 32);
    // Any icon of 32 by 32 would pass the size checks; the pixels show that it is the program's.
    EXPECT_EQ(it->second.desc.icon->argb, program->argb);
}

}  // namespace
