// Icons on a DC: the resource loader's pixels, drawn with their transparency at (x, y).
// The icon's transparent pixels leave what lies beneath.
#include "platform/gdi/gdi_internal.h"
#include "platform/resource/resource.h"

using namespace plat::gdi;

BOOL DrawIcon(HDC hDC, int16_t x, int16_t y, HICON hIcon) {
    Dc *dc = find<Dc>(hDC);
    cairo_surface_t *icon = plat::resource::icon_surface(hIcon);
    if (recording()) record(Record{"DrawIcon", hDC, {POINT{x, y}}, {hIcon}, {}, dc && icon});
    if (!dc || !icon) return FALSE;
    cairo_t *cr = cairo_of(*dc);
    if (!cr) return TRUE;
    cairo_save(cr);
    cairo_set_source_surface(cr, icon, x, y);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
    touch(*dc, x, y, x + cairo_image_surface_get_width(icon),
          y + cairo_image_surface_get_height(icon));
    return TRUE;
}

namespace plat::gdi {

BOOL draw_icon_scaled(HDC hDC, int x, int y, HICON hIcon, int dpi) {
    if (dpi == 96) return DrawIcon(hDC, static_cast<int16_t>(x), static_cast<int16_t>(y), hIcon);
    Dc *dc = find<Dc>(hDC);
    cairo_surface_t *icon = plat::resource::icon_surface(hIcon);
    if (!dc || !icon) return FALSE;
    cairo_t *cr = cairo_of(*dc);
    if (!cr) return TRUE;
    int w = cairo_image_surface_get_width(icon) * dpi / 96;
    int h = cairo_image_surface_get_height(icon) * dpi / 96;
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, dpi / 96.0, dpi / 96.0);
    cairo_set_source_surface(cr, icon, 0, 0);
    // Whole factors keep the icon's pixels sharp; others are smoothed rather than uneven.
    cairo_pattern_set_filter(cairo_get_source(cr),
                             dpi % 96 == 0 ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
    touch(*dc, x, y, x + w, y + h);
    return TRUE;
}

}  // namespace plat::gdi
