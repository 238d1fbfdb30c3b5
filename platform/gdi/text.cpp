// Text: measuring and writing code page 1252 strings in the DC's font. A string's cell has its
// top-left corner at (x, y); its baseline lies the font's ascent lower.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/gdi/gdi_internal.h"
#include "platform/session/session.h"

using namespace plat::gdi;

namespace {

// The glyphs of the line being written, kept in the session so that a line allocates nothing.
struct GlyphScratch {
    std::vector<cairo_glyph_t> glyphs;
};

int advance_of(const FontFace &f, LPCSTR s, int n) {
    double w = 0;
    for (int i = 0; i < n; ++i) w += f.glyphs[static_cast<uint8_t>(s[i])].advance;
    return static_cast<int>(std::lround(w));
}

}  // namespace

DWORD GetTextExtent(HDC hDC, LPCSTR lpString, int16_t nCount) {
    Dc *dc = find<Dc>(hDC);
    DWORD result = 0;
    if (dc) {
        const FontFace &f = selected_face(*dc);
        int n = lpString ? std::max<int>(nCount, 0) : 0;
        result = MAKELONG(advance_of(f, lpString, n), f.cell_height);
    }
    if (recording())
        record(Record{"GetTextExtent",
                      hDC,
                      {},
                      {nCount},
                      lpString ? std::string(lpString, std::max<int>(nCount, 0)) : std::string(),
                      static_cast<int32_t>(result)});
    return result;
}

BOOL ExtTextOut(HDC hDC, int16_t x, int16_t y, UINT fuOptions, const RECT *lprc, LPCSTR lpString,
                UINT cbCount, const int16_t *lpDx) {
    Dc *dc = find<Dc>(hDC);
    if (!lpString) cbCount = 0;
    if (recording())
        record(Record{"ExtTextOut",
                      hDC,
                      {POINT{x, y}},
                      {static_cast<int32_t>(fuOptions)},
                      std::string(lpString ? lpString : "", cbCount),
                      dc ? 1 : 0});
    if (!dc) return FALSE;
    if (!dc->surface) return TRUE;
    const FontFace &f = selected_face(*dc);

    // The glyphs at their places.
    std::vector<cairo_glyph_t> &glyphs = plat::session().state<GlyphScratch>().glyphs;
    glyphs.clear();
    double pen_x = 0;
    for (UINT i = 0; i < cbCount; ++i) {
        const GlyphInfo &g = f.glyphs[static_cast<uint8_t>(lpString[i])];
        glyphs.push_back(cairo_glyph_t{g.index, x + pen_x, static_cast<double>(y + f.ascent)});
        pen_x += lpDx ? lpDx[i] : g.advance;
    }
    int width = static_cast<int>(std::lround(pen_x));

    bool clipped = (fuOptions & ETO_CLIPPED) && lprc;
    cairo_t *cr = nullptr;
    if ((fuOptions & ETO_OPAQUE) && lprc) {
        cr = cairo_of(*dc);
        cairo_save(cr);
        if (clipped) {
            cairo_rectangle(cr, lprc->left, lprc->top, lprc->right - lprc->left,
                            lprc->bottom - lprc->top);
            cairo_clip(cr);
        }
        fill_rect(*dc, lprc->left, lprc->top, lprc->right, lprc->bottom, dc->bk_color);
        cairo_restore(cr);
    }
    if (dc->bk_mode == OPAQUE && width > 0) {
        cr = cairo_of(*dc);
        cairo_save(cr);
        if (clipped) {
            cairo_rectangle(cr, lprc->left, lprc->top, lprc->right - lprc->left,
                            lprc->bottom - lprc->top);
            cairo_clip(cr);
        }
        fill_rect(*dc, x, y, static_cast<int16_t>(x + width),
                  static_cast<int16_t>(y + f.cell_height), dc->bk_color);
        cairo_restore(cr);
    }
    if (f.scaled && !glyphs.empty()) {
        cr = cairo_of(*dc);
        cairo_save(cr);
        if (clipped) {
            cairo_rectangle(cr, lprc->left, lprc->top, lprc->right - lprc->left,
                            lprc->bottom - lprc->top);
            cairo_clip(cr);
        }
        set_source(*dc, dc->text_color);
        cairo_set_scaled_font(cr, f.scaled);
        cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
        cairo_restore(cr);
        // Glyphs may reach a little outside their cell (overhangs, accents).
        double m = f.em_pixels;
        touch(*dc, x - m, y - m / 2, x + width + m, y + f.cell_height + m / 2);
    }
    return TRUE;
}

BOOL TextOut(HDC hDC, int16_t x, int16_t y, LPCSTR lpString, int16_t cbString) {
    return ExtTextOut(hDC, x, y, 0, nullptr, lpString, cbString > 0 ? cbString : 0, nullptr);
}
