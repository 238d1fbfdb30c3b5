// The dialogs at 96, 144 and 192 dots per inch: the frame, the caption, a check box's square and
// an icon grow with the dialog font's resolution, as its text does; at 96 they keep their sizes.
#include <gtest/gtest.h>

#include "platform/backends/headless/headless.h"
#include "platform/controls/controls.h"
#include "platform/core/window_internal.h"
#include "platform/dialog/dialog_internal.h"
#include "platform/platform.h"
#include "platform/resource/resource.h"
#include "platform/session/session.h"

namespace {

BOOL Quiet(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

constexpr const char kTemplate[] = R"(
DIALOG 960 10 10 160 60
STYLE 0x80C800C0
CAPTION "Sizes"
FONT 8 "MS Sans Serif"
CONTROL 5 BUTTON "Check" 4 4 80 12 0x50010003
CONTROL 6 STATIC "" 100 4 16 16 0x50000003
END
)";

struct Sizes {
    int dpi;
    int border, top;  // the frame's insets: the border, and the border with the caption
    int box_white;    // white across a check box's square: its inside and its right highlight
    int icon;         // a 32-pixel icon's side
};
void PrintTo(const Sizes &s, std::ostream *os) { *os << s.dpi << " dpi"; }

class DialogDpi : public ::testing::TestWithParam<Sizes> {};

TEST_P(DialogDpi, FrameCaptionCheckBoxAndIconGrowWithTheResolution) {
    const Sizes &c = GetParam();
    plat::new_session();
    plat::resource::add_test_dialogs(kTemplate);
    plat::headless::Options o;
    o.width = 1600;
    o.height = 1200;
    o.dpi = c.dpi;
    plat::headless::Display *display = plat::headless::install(o);
    auto t = plat::resource::dialog_template(960);
    ASSERT_TRUE(t);
    HWND dlg = plat::dialog::create_dialog(*t, 1, 0, Quiet, 0);
    ASSERT_NE(dlg, 0);
    plat::Window *w = plat::find_window(dlg);
    EXPECT_EQ(w->insets.left, c.border);
    EXPECT_EQ(w->insets.bottom, c.border);
    EXPECT_EQ(w->insets.top, c.top) << "the border and the caption";

    SendMessage(GetDlgItem(dlg, 6), STM_SETICON, LoadIcon(0, IDI_EXCLAMATION), 0);
    RECT ir;
    GetWindowRect(GetDlgItem(dlg, 6), &ir);
    EXPECT_EQ(ir.right - ir.left, c.icon);
    EXPECT_EQ(ir.bottom - ir.top, c.icon);

    ShowWindow(dlg, SW_SHOWNORMAL);
    UpdateWindow(dlg);
    // Across the middle of the check box's square: its frame, then white, then the face.
    HWND box = GetDlgItem(dlg, 5);
    plat::Window *bw = plat::find_window(box);
    cairo_surface_t *s = display->windows().at(w->native).surface;
    cairo_surface_flush(s);
    int ox = w->insets.left + bw->rect.left;
    int oy = w->insets.top + (bw->rect.top + bw->rect.bottom) / 2;
    auto *row = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(s) +
                                             oy * cairo_image_surface_get_stride(s));
    int white = 0;
    for (int x = ox; x < ox + 4 * c.box_white; ++x) white += (row[x] & 0xFFFFFF) == 0xFFFFFF;
    EXPECT_EQ(white, c.box_white);
    DestroyWindow(dlg);
    plat::end_session();
}

// By hand: 4 and 18 pixels of frame and caption, 13 of check box and 32 of icon at 96, times
// dpi/96, rounded (13 x 1.5 = 19.5 gives 20). Across the square, of its two frame lines on each
// side (one pixel wide up to 191 dpi, two at 192) only the outer right one, the highlight, is
// white: 13 - 3, 20 - 3, 26 - 6.
INSTANTIATE_TEST_SUITE_P(Resolutions, DialogDpi,
                         ::testing::Values(Sizes{96, 4, 22, 10, 32}, Sizes{144, 6, 33, 17, 48},
                                           Sizes{192, 8, 44, 20, 64}),
                         [](const auto &info) { return std::to_string(info.param.dpi) + "dpi"; });

}  // namespace
