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

// Adds the advances as doubles and rounds once at the end, so fractions aren't lost glyph by
// glyph: three advances of 5.4 give 16.2 and return 16, where rounding each would give 15. The
// cast to uint8_t keeps bytes from 0x80 up from becoming negative indexes where char is signed.
int advance_of(const FontFace &f, LPCSTR s, int n) {
    double w = 0;
    for (int i = 0; i < n; ++i) w += f.glyphs[static_cast<uint8_t>(s[i])].advance;
    return static_cast<int>(std::lround(w));
}

}  // namespace

// The low word is the width and the high word the cell height. A null string or a count of zero or
// less still reports the height with width 0; a DC that isn't found gives 0 for both.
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

    // The glyphs at their places, and the cache's key: the face (faces are kept for the life of
    // the process, so its address names it), then each glyph and its offset.
    std::vector<cairo_glyph_t> &glyphs = plat::session().state<GlyphScratch>().glyphs;
    glyphs.clear();
    std::vector<int32_t> &key = shape_key_scratch();
    key.clear();
    auto face_bits = reinterpret_cast<uintptr_t>(&f);
    key.push_back(5);
    key.push_back(static_cast<int32_t>(face_bits));
    key.push_back(static_cast<int32_t>(static_cast<uint64_t>(face_bits) >> 32));
    // cairo puts each glyph on the pixel nearest its place; with the offsets near whole pixels
    // that rounding moves with the text, and so does the coverage.
    bool whole = true;
    double pen_x = 0;
    for (UINT i = 0; i < cbCount; ++i) {
        const GlyphInfo &g = f.glyphs[static_cast<uint8_t>(lpString[i])];
        glyphs.push_back(cairo_glyph_t{g.index, x + pen_x, static_cast<double>(y + f.ascent)});
        double nearest = std::nearbyint(pen_x);
        whole = whole && std::fabs(pen_x - nearest) < 0.25;
        key.push_back(static_cast<int32_t>(g.index));
        key.push_back(static_cast<int32_t>(nearest));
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
        struct Text {
            const FontFace *f;
            const std::vector<cairo_glyph_t> *glyphs;
        } text{&f, &glyphs};
        // Glyphs may reach a little outside their cell (overhangs, accents).
        double m = f.em_pixels;
        ShapeKey k;
        k.key = &key;
        k.anchor_x = x;
        k.anchor_y = y;
        k.x0 = static_cast<int>(std::floor(x - 2 * m)) - 1;
        k.y0 = static_cast<int>(std::floor(y - m)) - 1;
        k.x1 = static_cast<int>(std::ceil(x + width + 2 * m)) + 1;
        k.y1 = static_cast<int>(std::ceil(y + f.cell_height + m)) + 1;
        k.draw_fn = [](cairo_t *c, const void *ctx) {
            const Text &t = *static_cast<const Text *>(ctx);
            cairo_set_scaled_font(c, t.f->scaled);
            cairo_show_glyphs(c, t.glyphs->data(), static_cast<int>(t.glyphs->size()));
        };
        k.ctx = &text;
        k.cut_alike = true;
        plat::Rect user{0, 0, 0, 0};
        if (clipped)
            user = plat::Rect{lprc->left, lprc->top, lprc->right - lprc->left,
                              lprc->bottom - lprc->top};
        if (!whole || !draw_cached(*dc, k, dc->text_color, clipped ? &user : nullptr)) {
            cr = cairo_of(*dc);
            cairo_save(cr);
            if (clipped) {
                cairo_rectangle(cr, lprc->left, lprc->top, lprc->right - lprc->left,
                                lprc->bottom - lprc->top);
                cairo_clip(cr);
            }
            set_source(*dc, dc->text_color);
            k.draw(cr);
            cairo_restore(cr);
        }
        touch(*dc, x - m, y - m / 2, x + width + m, y + f.cell_height + m / 2);
    }
    return TRUE;
}

// Passes no options or rectangle, so only the background mode can fill behind the text. A negative
// count becomes 0 before it could turn into a huge UINT.
BOOL TextOut(HDC hDC, int16_t x, int16_t y, LPCSTR lpString, int16_t cbString) {
    return ExtTextOut(hDC, x, y, 0, nullptr, lpString, cbString > 0 ? cbString : 0, nullptr);
}
