// DCs of windows on the headless display: drawing lands in the client area of the window's
// native pixels, clipped to it; release presents only what changed; hidden and dead windows draw nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/core/window_internal.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/resource/resource.h"
#include "tests/support/image_check.h"
#include "tests/support/program_fixture.h"

using namespace sweet_test;

namespace {

// A visible window of 200 by 100 pixels with a child at (10, 20) is put on a headless display of
// 120 dpi, drawn on through DCs and compared with the native surface and the display's count of
// presents. TestProc logs its messages in g_messages and answers the erase message with
// g_erase_result, so the paint test sets these two globals before it provokes a paint. Drawing is
// presented when the DC is given back, so the count is taken before that and compared after.
std::vector<UINT> g_messages;
// Nonzero tells BeginPaint that the background has been erased. With zero the paint code is told
// through fErase that erasing is still to be done.
BOOL g_erase_result = 1;

LRESULT TestProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    g_messages.push_back(msg);
    if (msg == WM_ERASEBKGND) return g_erase_result;
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        // BeginPaint sends WM_ERASEBKGND to this same procedure before it returns, so the log
        // holds WM_PAINT first and the erase message second.
        HDC hdc = BeginPaint(hWnd, &ps);
        EXPECT_EQ(ps.hdc, hdc);
        EXPECT_EQ(ps.rcPaint.right, 200);
        EXPECT_EQ(ps.rcPaint.bottom, 100);
        EXPECT_EQ(ps.fErase, g_erase_result ? FALSE : TRUE);
        // One red pixel marks that painting took place; the test looks for it at (3, 4) in the
        // native surface.
        SetPixel(hdc, 3, 4, RGB(255, 0, 0));
        EndPaint(hWnd, &ps);
        return 0;
    }
    return DefWindowProc(hWnd, msg, wParam, lParam);
}

class GdiWindows : public ProgramTest {
  protected:
    GdiWindows() {
        plat::headless::Options o;
        o.dpi = 120;
        screen(o);
        WNDCLASS wc{};
        wc.lpfnWndProc = TestProc;
        wc.hInstance = 1;
        wc.lpszClassName = "GdiTestWindow";
        RegisterClass(&wc);
        // The same struct is registered again with the default procedure, so messages to the child
        // do not reach g_messages.
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "GdiTestChild";
        RegisterClass(&wc);
        // A popup without a border has its client area at the native origin, so client coordinates
        // of this window are also surface coordinates.
        top_ = CreateWindowEx(0, "GdiTestWindow", "", WS_POPUP | WS_VISIBLE, 100, 50, 200, 100, 0,
                              0, 1, 0);
        child_ = CreateWindowEx(0, "GdiTestChild", "", WS_CHILD | WS_VISIBLE, 10, 20, 30, 40, top_,
                                0, 1, 0);
        // Creating the windows sends messages of its own, which must not count in a test.
        g_messages.clear();
    }
    // The tests look up the top window here even for the child, whose drawing lands in the same
    // surface, offset by its position.
    cairo_surface_t *pixels(HWND hwnd) {
        return plat::backend().surface(plat::find_window(hwnd)->native);
    }
    HWND top_ = 0, child_ = 0;
};

TEST_F(GdiWindows, AChildsDcDrawsAtItsOriginClippedToIt) {
    ASSERT_NE(top_, 0);
    ASSERT_NE(child_, 0);
    cairo_surface_t *s = pixels(top_);
    uint32_t before = pixel_rgb(s, 0, 0);
    HDC hdc = GetDC(child_);
    // The rectangle reaches past the child on all four sides, so clipping is tested at every edge.
    RECT all{-50, -50, 500, 500};
    FillRect(hdc, &all, GetStockObject(BLACK_BRUSH));
    EXPECT_EQ(GetPixel(hdc, 0, 0), RGB(0, 0, 0));
    // The child is 30 wide, so x 30 is the first column beyond it.
    EXPECT_EQ(GetPixel(hdc, 30, 0), CLR_INVALID) << "outside the child";
    size_t presents = screen().presents();
    EXPECT_EQ(ReleaseDC(child_, hdc), 1);
    cairo_surface_flush(s);
    // The child's corner (10, 20) plus its size 30 by 40 gives the far corner (40, 60).
    EXPECT_TRUE(every_pixel(s, rect_area(10, 20, 40, 60), is_colour(0), "the child"));
    EXPECT_TRUE(every_pixel(s, none_of({rect_area(10, 20, 40, 60)}), is_colour(before),
                            "the rest of the window"));
    EXPECT_EQ(screen().presents(), presents + 1);
    // The presented rectangle is the clipped one: the fill asked for 550 by 550 pixels but 30 by
    // 40 were changed.
    plat::Rect p = screen().last_present();
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 20);
    EXPECT_EQ(p.w, 30);
    EXPECT_EQ(p.h, 40) << "only what changed goes to the display";
}

TEST_F(GdiWindows, ReleasingADcThatDrewNothingPresentsNothing) {
    size_t presents = screen().presents();
    HDC hdc = GetDC(top_);
    // Measuring uses the DC without changing a pixel, so it must not mark anything for presenting.
    GetTextExtent(hdc, "abc", 3);
    ReleaseDC(top_, hdc);
    EXPECT_EQ(screen().presents(), presents);
    EXPECT_EQ(plat::gdi::live_dc_count(), 0u);
}

TEST_F(GdiWindows, ADcKnowsTheDisplaysResolution) {
    HDC hdc = GetDC(top_);
    EXPECT_EQ(GetDeviceCaps(hdc, LOGPIXELSY), 120);
    ReleaseDC(top_, hdc);
}

TEST_F(GdiWindows, HiddenAndDeadWindowsDrawNothingAndComeToNoHarm) {
    cairo_surface_t *s = pixels(top_);
    uint32_t before = pixel_rgb(s, 5, 5);
    ShowWindow(top_, SW_HIDE);
    // The count is taken after hiding, so a present caused by ShowWindow itself does not disturb
    // the comparison.
    size_t presents = screen().presents();
    // The child still has its own visible style, but it must not draw either while its parent is
    // hidden.
    for (HWND h : {top_, child_}) {
        HDC hdc = GetDC(h);
        EXPECT_NE(hdc, 0);
        RECT r{0, 0, 20, 20};
        // Drawing reports success although nothing is drawn, so a program need not check
        // visibility first. That no pixel can be reached shows in GetPixel.
        EXPECT_EQ(FillRect(hdc, &r, GetStockObject(BLACK_BRUSH)), 1);
        EXPECT_EQ(GetPixel(hdc, 5, 5), CLR_INVALID);
        EXPECT_EQ(ReleaseDC(h, hdc), 1);
    }
    cairo_surface_flush(s);
    EXPECT_EQ(pixel_rgb(s, 5, 5), before);
    EXPECT_EQ(screen().presents(), presents);

    DestroyWindow(top_);
    // The handle is dead now, yet GetDC still gives a DC that takes a pen, moves and draws a line
    // without an error, and that must be released like any other.
    HDC hdc = GetDC(top_);
    HPEN pen = CreatePen(PS_SOLID, 3, 0);
    HGDIOBJ old = SelectObject(hdc, pen);
    MoveTo(hdc, 0, 0);
    EXPECT_EQ(LineTo(hdc, 10, 10), TRUE);
    SelectObject(hdc, old);
    DeleteObject(pen);
    EXPECT_EQ(ReleaseDC(top_, hdc), 1);
    EXPECT_EQ(plat::gdi::live_dc_count(), 0u);
}

TEST_F(GdiWindows, TheScreensDcMeasuresButDrawsNothing) {
    HDC hdc = GetDC(0);
    ASSERT_NE(hdc, 0);
    EXPECT_EQ(GetDeviceCaps(hdc, LOGPIXELSY), 120);
    // Text can be measured although the DC has no pixels to draw on, which SetPixel shows by
    // returning CLR_INVALID.
    EXPECT_GT(HIWORD(GetTextExtent(hdc, "Ag", 2)), 0);
    EXPECT_EQ(SetPixel(hdc, 1, 1, 0), CLR_INVALID);
    EXPECT_EQ(ReleaseDC(0, hdc), 1);
    EXPECT_EQ(plat::gdi::live_dc_count(), 0u);
}

TEST_F(GdiWindows, ADcIsReleasedOnlyByItsOwnWindow) {
    HDC hdc = GetDC(top_);
    // A release with the wrong window fails and leaves the DC alive: SetPixel then returns the
    // colour set, 0, and not CLR_INVALID.
    EXPECT_EQ(ReleaseDC(child_, hdc), 0);
    EXPECT_EQ(SetPixel(hdc, 1, 1, 0), 0u) << "still usable";
    EXPECT_EQ(ReleaseDC(top_, hdc), 1);
    EXPECT_EQ(ReleaseDC(top_, hdc), 0) << "released once";
}

TEST_F(GdiWindows, PaintingErasesFirstValidatesAndPresents) {
    // Both answers to the erase message are tried. With 1 TestProc expects fErase to be FALSE,
    // with 0 it expects TRUE.
    for (BOOL erased : {1, 0}) {
        g_erase_result = erased;
        g_messages.clear();
        InvalidateRect(top_, nullptr, TRUE);
        // UpdateWindow runs the whole paint before it returns, so the count can be compared right
        // after it. Erasing and painting together make one present.
        size_t presents = screen().presents();
        UpdateWindow(top_);
        ASSERT_GE(g_messages.size(), 2u);
        EXPECT_EQ(g_messages[0], static_cast<UINT>(WM_PAINT));
        EXPECT_EQ(g_messages[1], static_cast<UINT>(WM_ERASEBKGND))
            << "BeginPaint erases the background";
        EXPECT_FALSE(plat::find_window(top_)->needs_paint);
        EXPECT_EQ(screen().presents(), presents + 1);
        EXPECT_EQ(pixel_rgb(pixels(top_), 3, 4), 0xFF0000u);
    }
    EXPECT_EQ(plat::gdi::live_dc_count(), 0u);
}

TEST_F(GdiWindows, AnIconIsDrawnWithItsTransparency) {
    HICON icon = LoadIcon(1, 100);
    cairo_surface_t *pic = plat::resource::icon_surface(icon);
    if (!pic) GTEST_SKIP() << "icon 100 is not there";
    HDC hdc = GetDC(top_);
    RECT r{0, 0, 200, 100};
    // A known grey under the icon makes its transparent pixels recognisable.
    FillRect(hdc, &r, GetStockObject(GRAY_BRUSH));
    EXPECT_EQ(DrawIcon(hdc, 50, 20, icon), TRUE);
    EXPECT_EQ(DrawIcon(hdc, 50, 20, 0), FALSE);
    ReleaseDC(top_, hdc);
    cairo_surface_t *s = pixels(top_);
    cairo_surface_flush(s);
    cairo_surface_flush(pic);
    int w = cairo_image_surface_get_width(pic), h = cairo_image_surface_get_height(pic);
    EXPECT_TRUE(every_pixel(s, none_of({rect_area(50, 20, 50 + w, 20 + h)}), is_colour(0x808080),
                            "around the icon"));
    const unsigned char *data = cairo_image_surface_get_data(pic);
    int stride = cairo_image_surface_get_stride(pic), opaque = 0, clear = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t argb;
            std::memcpy(&argb, data + y * stride + x * 4, 4);
            uint32_t got = pixel_rgb(s, 50 + x, 20 + y);
            // An opaque pixel replaces the grey and any other leaves it: 0xFFFF0000 must be read
            // as 0xFF0000, and 0 as 0x808080.
            uint32_t want = (argb >> 24) == 0xFF ? argb & 0xFFFFFF : 0x808080u;
            opaque += (argb >> 24) == 0xFF;
            clear += (argb >> 24) == 0;
            ASSERT_EQ(got, want) << "(" << x << ", " << y << ")";
        }
    // Both kinds must occur in the icon, or one half of the comparison would have tested nothing.
    EXPECT_GT(opaque, 0);
    EXPECT_GT(clear, 0);
}

}  // namespace
