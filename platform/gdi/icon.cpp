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
    if (!dc->cr) return TRUE;
    cairo_t *cr = dc->cr.get();
    cairo_save(cr);
    cairo_set_source_surface(cr, icon, x, y);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
    touch(*dc, x, y, x + cairo_image_surface_get_width(icon),
          y + cairo_image_surface_get_height(icon));
    return TRUE;
}
