// Device contexts: a window's client area in its top-level's native pixels, or any cairo surface.
// A DC remembers what it changed; releasing it presents only that rectangle to the display.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/core/window_internal.h"
#include "platform/gdi/gdi_internal.h"

namespace plat::gdi {

namespace {

Rect intersect(const Rect &a, const Rect &b) {
    int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return Rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

Rect unite(const Rect &a, const Rect &b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

Dc fresh_dc() {
    Dc dc;
    dc.pen = GetStockObject(BLACK_PEN);
    dc.brush = GetStockObject(WHITE_BRUSH);
    dc.font = GetStockObject(SYSTEM_FONT);
    dc.dirty_parts = take_rect_buffer();
    return dc;
}

// Points the DC at the surface, clipped to the visible part of the client area. The cairo
// context is made only when a drawing needs it (cairo_of).
void attach(Dc &dc, cairo_surface_t *surface, int ox, int oy, const Rect &clip) {
    Rect bounds{0, 0, cairo_image_surface_get_width(surface),
                cairo_image_surface_get_height(surface)};
    dc.clip = intersect(clip, bounds);
    if (dc.clip.empty()) return;
    dc.surface = surface;
    dc.origin_x = ox;
    dc.origin_y = oy;
}

HDC window_dc(HWND hWnd, bool from_paint) {
    Dc dc = fresh_dc();
    dc.hwnd = hWnd;
    dc.of_window = true;
    dc.from_paint = from_paint;
    if (has_backend()) dc.dpi = backend().dpi_y();
    // The saver's window is laid out in pixels (its hearts keep their pixel size), so its
    // surface has 96 logical pixels per inch at any screen resolution: a saying drawn in a
    // heart sits in it as it does at 96 dpi. Its dialogs grow with the screen's resolution.
    if (Window *top = find_window(top_level_of(hWnd));
        top && (top->exstyle & WS_EX_TOPMOST) && !(top->style & WS_CAPTION))
        dc.dpi = 96;
    NativeId native = 0;
    int ox = 0, oy = 0;
    Rect clip;
    // A hidden or dead window gets a DC that draws nothing, so callers run on harmlessly.
    if (hWnd && has_backend() && IsWindowVisible(hWnd) &&
        client_in_native(hWnd, native, ox, oy, clip)) {
        if (cairo_surface_t *s = backend().surface(native)) {
            dc.native = native;
            attach(dc, s, ox, oy, clip);
        }
    }
    return add_object(std::move(dc));
}

void finish(HDC hdc) {
    Dc *dc = find<Dc>(hdc);
    if (!dc) return;
    if (dc->native && !dc->dirty.empty() && has_backend()) {
        if (dc->surface) cairo_surface_flush(dc->surface);
        for (const Rect &part : dc->dirty_parts) backend().present(dc->native, part);
    }
    remove_object(hdc);
}

}  // namespace

cairo_t *cairo_of(Dc &dc) {
    if (dc.cr || !dc.surface) return dc.cr.get();
    dc.cr.reset(cairo_create(dc.surface));
    cairo_t *cr = dc.cr.get();
    cairo_rectangle(cr, dc.clip.x, dc.clip.y, dc.clip.w, dc.clip.h);
    cairo_clip(cr);
    cairo_translate(cr, dc.origin_x, dc.origin_y);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    return cr;
}

HDC create_surface_dc(cairo_surface_t *surface, int dpi) {
    Dc dc = fresh_dc();
    dc.dpi = dpi;
    if (surface && cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE)
        attach(dc, surface, 0, 0,
               Rect{0, 0, cairo_image_surface_get_width(surface),
                    cairo_image_surface_get_height(surface)});
    return add_object(std::move(dc));
}

void delete_surface_dc(HDC hdc) {
    Dc *dc = find<Dc>(hdc);
    if (!dc || dc->of_window) return;
    if (dc->surface) cairo_surface_flush(dc->surface);
    remove_object(hdc);
}

Rect dirty_rect(HDC hdc) {
    const Dc *dc = find<Dc>(hdc);
    return dc ? dc->dirty : Rect{};
}

void touch(Dc &dc, double x0, double y0, double x1, double y1) {
    if (!dc.surface) return;
    int ix0 = static_cast<int>(std::floor(x0)) + dc.origin_x,
        iy0 = static_cast<int>(std::floor(y0)) + dc.origin_y;
    int ix1 = static_cast<int>(std::ceil(x1)) + dc.origin_x,
        iy1 = static_cast<int>(std::ceil(y1)) + dc.origin_y;
    Rect r = intersect(Rect{ix0, iy0, ix1 - ix0, iy1 - iy0}, dc.clip);
    dc.dirty = unite(dc.dirty, r);
    add_damage_part(dc.dirty_parts, r);
}

void set_source(Dc &dc, COLORREF c) {
    cairo_set_source_rgb(cairo_of(dc), GetRValue(c) / 255.0, GetGValue(c) / 255.0,
                         GetBValue(c) / 255.0);
}

// DefWindowProc's painting: WM_PAINT begins and ends a paint (so the background is erased),
// WM_ERASEBKGND fills the client area with the class brush.
void default_paint(HWND hwnd) {
    PAINTSTRUCT ps;
    BeginPaint(hwnd, &ps);
    EndPaint(hwnd, &ps);
}

BOOL default_erase(HWND hwnd, HDC dc, HBRUSH brush) {
    RECT r;
    GetClientRect(hwnd, &r);
    FillRect(dc, &r, brush);
    return TRUE;
}

// Installed while the program starts, by every program that links the drawing layer (all that
// paint), so DefWindowProc in the core paints without the core depending on this layer.
[[maybe_unused]] const bool g_default_paint_installed = [] {
    set_default_paint(DefaultPaint{default_paint, default_erase});
    return true;
}();

}  // namespace plat::gdi

using namespace plat::gdi;

HDC GetDC(HWND hWnd) {
    HDC h = window_dc(hWnd, false);
    if (recording()) record(Record{"GetDC", h, {}, {hWnd}, {}, h});
    return h;
}

int16_t ReleaseDC(HWND hWnd, HDC hDC) {
    Dc *dc = find<Dc>(hDC);
    int16_t ok = 0;
    if (dc && dc->of_window && !dc->from_paint && dc->hwnd == hWnd) {
        finish(hDC);
        ok = 1;
    }
    if (recording()) record(Record{"ReleaseDC", hDC, {}, {hWnd}, {}, ok});
    return ok;
}

HDC BeginPaint(HWND hWnd, PAINTSTRUCT *lpPaint) {
    plat::Window *w = plat::find_window(hWnd);
    if (!w || !lpPaint) {
        if (lpPaint) *lpPaint = PAINTSTRUCT{};
        return 0;
    }
    bool erase = w->needs_erase;
    ValidateRect(hWnd, nullptr);
    HDC hdc = window_dc(hWnd, true);
    lpPaint->hdc = hdc;
    GetClientRect(hWnd, &lpPaint->rcPaint);
    lpPaint->fErase = TRUE;
    if (erase) lpPaint->fErase = SendMessage(hWnd, WM_ERASEBKGND, hdc, 0) ? FALSE : TRUE;
    return hdc;
}

void EndPaint(HWND hWnd, const PAINTSTRUCT *lpPaint) {
    if (!lpPaint) return;
    Dc *dc = find<Dc>(lpPaint->hdc);
    if (dc && dc->from_paint && dc->hwnd == hWnd) finish(lpPaint->hdc);
}

int16_t GetDeviceCaps(HDC hDC, int16_t nIndex) {
    const Dc *dc = find<Dc>(hDC);
    if (!dc) return 0;
    switch (nIndex) {
    case LOGPIXELSX:
    case LOGPIXELSY:
        return static_cast<int16_t>(dc->dpi);
    case HORZRES:
        if (!dc->of_window && dc->surface)
            return static_cast<int16_t>(cairo_image_surface_get_width(dc->surface));
        return plat::has_backend() ? static_cast<int16_t>(plat::backend().screen_width()) : 0;
    case VERTRES:
        if (!dc->of_window && dc->surface)
            return static_cast<int16_t>(cairo_image_surface_get_height(dc->surface));
        return plat::has_backend() ? static_cast<int16_t>(plat::backend().screen_height()) : 0;
    case BITSPIXEL:
        return 24;
    case PLANES:
        return 1;
    default:
        return 0;
    }
}

int16_t SetBkMode(HDC hDC, int16_t nBkMode) {
    Dc *dc = find<Dc>(hDC);
    int16_t old = 0;
    if (dc && (nBkMode == TRANSPARENT || nBkMode == OPAQUE))
        old = std::exchange(dc->bk_mode, nBkMode);
    if (recording()) record(Record{"SetBkMode", hDC, {}, {nBkMode}, {}, old});
    return old;
}

COLORREF SetTextColor(HDC hDC, COLORREF crColor) {
    Dc *dc = find<Dc>(hDC);
    return dc ? std::exchange(dc->text_color, crColor & 0xFFFFFF) : CLR_INVALID;
}

COLORREF SetBkColor(HDC hDC, COLORREF crColor) {
    Dc *dc = find<Dc>(hDC);
    return dc ? std::exchange(dc->bk_color, crColor & 0xFFFFFF) : CLR_INVALID;
}

namespace {
// The pixel's address in the surface, or null when it lies outside the DC's visible part.
uint32_t *pixel_at(Dc &dc, int16_t x, int16_t y) {
    if (!dc.surface) return nullptr;
    int sx = dc.origin_x + x, sy = dc.origin_y + y;
    if (sx < dc.clip.x || sy < dc.clip.y || sx >= dc.clip.x + dc.clip.w ||
        sy >= dc.clip.y + dc.clip.h)
        return nullptr;
    cairo_surface_flush(dc.surface);
    unsigned char *row =
        cairo_image_surface_get_data(dc.surface) + sy * cairo_image_surface_get_stride(dc.surface);
    return reinterpret_cast<uint32_t *>(row) + sx;
}
}  // namespace

COLORREF SetPixel(HDC hDC, int16_t x, int16_t y, COLORREF crColor) {
    Dc *dc = find<Dc>(hDC);
    if (!dc) return CLR_INVALID;
    uint32_t *p = pixel_at(*dc, x, y);
    if (!p) return CLR_INVALID;
    *p = (static_cast<uint32_t>(GetRValue(crColor)) << 16) | (GetGValue(crColor) << 8) |
         GetBValue(crColor);
    cairo_surface_mark_dirty_rectangle(dc->surface, dc->origin_x + x, dc->origin_y + y, 1, 1);
    touch(*dc, x, y, x + 1, y + 1);
    return crColor & 0xFFFFFF;
}

COLORREF GetPixel(HDC hDC, int16_t x, int16_t y) {
    Dc *dc = find<Dc>(hDC);
    if (!dc) return CLR_INVALID;
    const uint32_t *p = pixel_at(*dc, x, y);
    if (!p) return CLR_INVALID;
    return RGB((*p >> 16) & 0xFF, (*p >> 8) & 0xFF, *p & 0xFF);
}
