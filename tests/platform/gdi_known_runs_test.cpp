// Wide segments on a window skip the pixels they know hold their colour: every picture and every
// changed rectangle must be those of the same drawing on a plain surface, which knows nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/window_internal.h"
#include "platform/gdi/gdi_internal.h"
#include "tests/support/program_fixture.h"

using namespace sweet_test;

namespace {

constexpr int kW = 400, kH = 300;

// The same drawing, step by step, on a plain surface first and then on a window: anything
// drawn elsewhere between two steps on the window would make it forget what it knows.
class KnownRuns : public ProgramTest {
  protected:
    struct Step {
        std::string what;
        std::function<void(HDC)> draw;
        std::function<void(cairo_surface_t *)> write;  // or pixels written as a backend does
        bool second_dc = false;  // drawn through a second DC of the window, the first one open
    };

    KnownRuns() {
        plat::headless::Options o;
        o.width = 640;
        o.height = 480;
        screen(o);
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.hInstance = 1;
        wc.lpszClassName = "KnownRunsWindow";
        RegisterClass(&wc);
        hwnd_ = CreateWindowEx(0, "KnownRunsWindow", "", WS_POPUP | WS_VISIBLE, 20, 10, kW, kH, 0,
                               0, 1, 0);
        window_ = plat::backend().surface(plat::find_window(hwnd_)->native);
        // Stripes of colours, black among them, so that some pixels are the colour already.
        step("the stripes", [](HDC hdc) {
            const COLORREF colours[] = {RGB(255, 255, 255), RGB(0, 0, 0), RGB(200, 30, 90),
                                        RGB(0, 0, 1)};
            for (int i = 0; i < kW / 10; ++i) {
                RECT r{static_cast<int16_t>(10 * i), 0, static_cast<int16_t>(10 * i + 10), kH};
                HBRUSH b = CreateSolidBrush(colours[i % 4]);
                FillRect(hdc, &r, b);
                DeleteObject(b);
            }
        });
    }

    void step(std::string what, std::function<void(HDC)> draw, bool second_dc = false) {
        steps_.push_back(Step{std::move(what), std::move(draw), nullptr, second_dc});
    }
    void write(std::string what, std::function<void(cairo_surface_t *)> w) {
        steps_.push_back(Step{std::move(what), nullptr, std::move(w)});
    }

    // Runs the steps on both and checks that they agree after each, pixel for pixel and in
    // what the DCs say changed; `known_rows` is how many rows of the window know runs at the end.
    void run(std::size_t *known_rows = nullptr) {
        cairo_surface_t *ref = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
        std::vector<std::vector<uint32_t>> pictures;
        std::vector<plat::Rect> changed;
        for (const Step &st : steps_) {
            if (st.write) {
                st.write(ref);
                changed.push_back(plat::Rect{});
            } else {
                HDC dc = plat::gdi::create_surface_dc(ref);
                st.draw(dc);
                changed.push_back(plat::gdi::dirty_rect(dc));
                plat::gdi::delete_surface_dc(dc);
            }
            pictures.push_back(picture(ref));
        }
        cairo_surface_destroy(ref);

        for (std::size_t i = 0; i < steps_.size(); ++i) {
            const Step &st = steps_[i];
            plat::Rect a{};
            if (st.write) {
                st.write(window_);
                plat::count_pixel_write();
            } else {
                HDC first = GetDC(hwnd_), dc = st.second_dc ? GetDC(hwnd_) : first;
                st.draw(dc);
                a = plat::gdi::dirty_rect(dc);
                if (dc != first) ReleaseDC(hwnd_, dc);
                ReleaseDC(hwnd_, first);
            }
            const plat::Rect &b = changed[i];
            EXPECT_TRUE(a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h)
                << st.what << ": changed " << a.x << "," << a.y << " " << a.w << "x" << a.h
                << " against " << b.x << "," << b.y << " " << b.w << "x" << b.h;
            std::vector<uint32_t> got = picture(window_);
            auto wrong = std::mismatch(got.begin(), got.end(), pictures[i].begin());
            if (wrong.first != got.end()) {
                auto at = wrong.first - got.begin();
                ADD_FAILURE() << st.what << ": first wrong pixel at " << at % kW << "," << at / kW;
                break;
            }
        }
        if (known_rows) *known_rows = plat::gdi::known_run_rows(window_);
    }

    static std::vector<uint32_t> picture(cairo_surface_t *s) {
        cairo_surface_flush(s);
        std::vector<uint32_t> px(static_cast<std::size_t>(kW) * kH);
        const unsigned char *d = cairo_image_surface_get_data(s);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                uint32_t p;
                std::memcpy(&p, d + y * cairo_image_surface_get_stride(s) + 4 * x, 4);
                px[static_cast<std::size_t>(y) * kW + x] = p & 0xFFFFFF;
            }
        return px;
    }

    HWND hwnd_ = 0;
    cairo_surface_t *window_ = nullptr;
    std::vector<Step> steps_;
};

POINT at(int x, int y) { return POINT{static_cast<int16_t>(x), static_cast<int16_t>(y)}; }

void segment(HDC hdc, int width, COLORREF colour, POINT a, POINT b) {
    HPEN pen = CreatePen(PS_SOLID, static_cast<int16_t>(width), colour);
    HGDIOBJ old = SelectObject(hdc, pen);
    MoveTo(hdc, static_cast<int16_t>(a.x), static_cast<int16_t>(a.y));
    LineTo(hdc, static_cast<int16_t>(b.x), static_cast<int16_t>(b.y));
    SelectObject(hdc, old);
    DeleteObject(pen);
}

// A heart's outline of 72 segments around (cx, cy), as the wipe draws them, lobes of radius r.
void outline(HDC hdc, int cx, int cy, int r, int width) {
    HPEN pen = CreatePen(PS_SOLID, static_cast<int16_t>(width), RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(hdc, pen);
    for (int side : {-1, 1}) {
        MoveTo(hdc, static_cast<int16_t>(cx), static_cast<int16_t>(cy - std::lround(r * 0.3)));
        for (int i = 0; i < 35; ++i) {
            double t = 0.5 + 0.1 * i;
            LineTo(hdc, static_cast<int16_t>(cx - side * std::lround(r * std::cos(t)) + side * r),
                   static_cast<int16_t>(cy - std::lround(r * std::sin(t))));
        }
        LineTo(hdc, static_cast<int16_t>(cx), static_cast<int16_t>(cy + 3 * r - r / 2));
    }
    SelectObject(hdc, old);
    DeleteObject(pen);
}

}  // namespace

// A wipe grows over the outlines before it, at every growth, cut by the window's edges too.
TEST_F(KnownRuns, AGrowingWipeIsTheSameAsOnAPlainSurface) {
    struct Case {
        int cx, cy, growth;
    } cases[] = {{200, 120, 1}, {210, 100, 6}, {120, 90, 20}, {330, 200, 13}};
    for (const Case &c : cases) {
        for (int tick = 0, r = 5; tick <= 12; ++tick, r += c.growth)
            step("growth " + std::to_string(c.growth) + " tick " + std::to_string(tick),
                 [=](HDC hdc) { outline(hdc, c.cx, c.cy, r, 2 * c.growth); });
        // What the next wipe draws over: the first outline of a new one, elsewhere.
        step("a fresh wipe", [](HDC hdc) { outline(hdc, 150, 140, 40, 10); });
    }
    std::size_t known = 0;
    run(&known);
    EXPECT_GT(known, 50u) << "the window knew nothing, and drew as the plain surface does";
}

// Whatever else writes the pixels between two draws of the same segment, the second draws them
// again: other drawing through the same DC or another, another colour, a backend's own writing.
TEST_F(KnownRuns, WhatElseWritesIsNeverTakenAsKnown) {
    auto black = [](HDC hdc) { segment(hdc, 20, 0, at(60, 60), at(300, 200)); };
    auto white = [](HDC hdc) {
        RECT r{0, 0, kW, kH};
        FillRect(hdc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    };
    struct Between {
        const char *what;
        std::function<void(HDC)> draw;
    } betweens[] = {
        {"a white box",
         [](HDC hdc) {
             RECT r{100, 50, 260, 220};
             FillRect(hdc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
         }},
        {"a red segment over it",
         [](HDC hdc) { segment(hdc, 14, RGB(255, 0, 0), at(60, 60), at(300, 200)); }},
        {"a thin line along it",
         [](HDC hdc) { segment(hdc, 1, RGB(0, 255, 0), at(60, 60), at(300, 200)); }},
        {"a pixel", [](HDC hdc) { SetPixel(hdc, 180, 130, RGB(0, 0, 255)); }},
    };
    for (const Between &b : betweens) {
        step(std::string("before ") + b.what, black);
        step(b.what, b.draw);
        step(std::string("after ") + b.what, black);
    }
    step("before another DC", black);
    step("white through another DC", white, true);
    step("after another DC", black);
    step("before the backend", black);
    write("the backend's white", [](cairo_surface_t *s) {
        cairo_surface_flush(s);
        unsigned char *d = cairo_image_surface_get_data(s);
        for (int y = 0; y < kH; ++y)
            std::memset(d + y * cairo_image_surface_get_stride(s), 0xFF, 4 * kW);
        cairo_surface_mark_dirty(s);
    });
    step("after the backend", black);
    run();
}

// A row crossed by more separate runs than it keeps: the runs it forgets are drawn again, and the
// gaps between them are never taken for the colour.
TEST_F(KnownRuns, RowsCrossedByManyRunsKeepOnlyWhatIsTrue) {
    step("white", [](HDC hdc) {
        RECT r{0, 0, kW, kH};
        FillRect(hdc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    });
    // Posts of different widths, so that which ones are narrowest matters.
    const int widths[] = {6, 14, 4, 10, 8, 12, 2};
    for (int i = 0; i < 7; ++i)
        step("post " + std::to_string(i), [=](HDC hdc) {
            segment(hdc, widths[i], 0, at(30 + 50 * i, 20), at(30 + 50 * i, 280));
        });
    step("the posts wider", [=](HDC hdc) {
        for (int i = 0; i < 7; ++i)
            segment(hdc, widths[i] + 4, 0, at(30 + 50 * i, 10), at(30 + 50 * i, 290));
    });
    step("a bar across", [](HDC hdc) { segment(hdc, 30, 0, at(10, 150), at(390, 150)); });
    step("a thin bar, lower", [](HDC hdc) { segment(hdc, 9, 0, at(5, 230), at(395, 236)); });
    std::size_t known = 0;
    run(&known);
    EXPECT_GT(known, 100u);
}
