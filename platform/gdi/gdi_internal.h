// Internal to the drawing layer: the object table, device contexts, resolved fonts and the
// recording hook. Tests and benchmarks include it; the program sees only handles.
#pragma once
#include "platform/layer.h"
#if defined(SWEET_LAYER) && SWEET_LAYER < SWEET_LAYER_GDI
#error "a lower layer of the stand-in includes the drawing layer"
#endif
#include <cairo.h>

#include <cstddef>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/backends/backend.h"
#include "platform/gdi/gdi.h"

namespace plat::gdi {

// ---- Drawing objects --------------------------------------------------------------------

struct Pen {
    int16_t style = PS_SOLID;
    int16_t width = 1;  // 0 and 1 are both the one-pixel pen
    COLORREF color = 0;
};

struct Brush {
    COLORREF color = 0;
    bool hollow = false;  // NULL_BRUSH paints nothing
};

struct Region {
    std::vector<POINT> points;  // a polygon; a rectangle region is kept as its four corners
    int16_t fill_mode = WINDING;
};

struct FontFace;  // a resolved, cached face at one pixel size (font.cpp)

struct Font {
    LOGFONT lf{};
    std::shared_ptr<const FontFace> face;
};

struct CairoDeleter {
    void operator()(cairo_t *cr) const { cairo_destroy(cr); }
};

struct Dc {
    HWND hwnd = 0;            // the window; 0 for the screen or a plain surface
    bool of_window = false;   // made by GetDC or BeginPaint, so released, not deleted
    bool from_paint = false;  // made by BeginPaint
    NativeId native = 0;      // where present() goes; 0 for none
    std::unique_ptr<cairo_t, CairoDeleter> cr;  // made on the first drawing that needs cairo
    cairo_surface_t *surface = nullptr;         // the target; null: the DC draws nothing
    int origin_x = 0, origin_y = 0;             // client (0, 0) in surface pixels
    Rect clip;                                  // visible part, surface pixels
    int dpi = 96;
    HPEN pen = 0;
    HBRUSH brush = 0;
    HFONT font = 0;
    COLORREF text_color = 0x000000, bk_color = 0xFFFFFF;
    int16_t bk_mode = OPAQUE;
    POINT pos{0, 0};
    Rect dirty;                     // surface pixels changed since the DC was made: their bounds
    std::vector<Rect> dirty_parts;  // the same pixels as a few rectangles, as they are presented
};

using Object = std::variant<Pen, Brush, Region, Font, Dc>;

// ---- The handle table (object_table.cpp) ------------------------------------------------

// A new handle for the object, or 0 when all 16-bit handles are taken.
HANDLE add_object(Object obj);
Object *find_object(HANDLE h);
template <class T>
T *find(HANDLE h) {
    Object *o = find_object(h);
    return o ? std::get_if<T>(o) : nullptr;
}
void remove_object(HANDLE h);
// Empty buffers left by deleted regions and released DCs, to be filled again without allocating.
std::vector<POINT> take_point_buffer();
std::vector<Rect> take_rect_buffer();
bool is_stock(HANDLE h);
// True when the object is selected into a live DC (so it may not be deleted yet).
bool is_selected(HANDLE h);
const std::vector<HDC> &live_dcs();

// Pens, brushes, regions and fonts that the program made and has not deleted yet; stock
// objects and DCs are not counted.
std::size_t live_object_count();
std::size_t live_dc_count();
// Drops every object and DC, as a fresh process has none (the font cache stays), keeping the
// rest of the session; a new session has none either. For callers that reset inside a test.
void reset_gdi();

// A code page 1252 byte as Unicode; 0 for the bytes the code page leaves undefined.
uint32_t cp1252_to_unicode(uint8_t c);

// ---- Device contexts (dc.cpp) -------------------------------------------------------------

// A DC that draws on any cairo image surface: for tests, benchmarks and off-screen pictures.
HDC create_surface_dc(cairo_surface_t *surface, int dpi = 96);
// DrawIcon at a resolution: the icon's pixels are drawn dpi/96 times their size (each pixel
// a whole block where the factor is whole), so that it grows with the dialog around it.
BOOL draw_icon_scaled(HDC hdc, int x, int y, HICON icon, int dpi);
void delete_surface_dc(HDC hdc);
// The surface pixels that drawing through this DC has changed so far.
Rect dirty_rect(HDC hdc);

// The DC's cairo context, made on first use (null when the DC draws nothing): a tick whose
// shapes all come from the coverage cache needs none.
cairo_t *cairo_of(Dc &dc);

// Drawing helpers that the object files share. Coordinates are client coordinates; `touch`
// records what an operation may have changed so that only that part is presented.
void touch(Dc &dc, double x0, double y0, double x1, double y1);
void set_source(Dc &dc, COLORREF c);
void fill_rect(Dc &dc, int16_t left, int16_t top, int16_t right, int16_t bottom, COLORREF c);
void fill_polygon(Dc &dc, const POINT *pts, int n, int16_t fill_mode, COLORREF c);
void stroke_polyline(Dc &dc, const POINT *pts, int n, const Pen &pen, bool closed = false);
// One segment of a pen two or more pixels wide, drawn without cairo (round_segment.cpp): the
// same pixels as cairo's stroke, of which it touches those it changed. False when the segment
// is left to cairo.
bool draw_round_segment(Dc &dc, POINT a, POINT b, int width, COLORREF color);
// Whether the layer draws them itself: unless SWEETSAV_PLAIN_SEGMENTS is set.
bool round_segments_drawn_here();
const Pen &selected_pen(const Dc &dc);
const Brush &selected_brush(const Dc &dc);

// ---- Coverage of small shapes, kept per shape (coverage.cpp) -----------------------------------

// A shape as the cache knows it: `key` says all that decides its pixels relative to the anchor
// (what it is, its pen, its points less the anchor); x0..y1 bound every pixel it may light, in
// client coordinates; draw() issues it on a cairo context the way the uncached path does.
struct ShapeKey {
    const std::vector<int32_t> *key = nullptr;
    int anchor_x = 0, anchor_y = 0;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Whether cairo, clipped at any side, lights just those of the pixels it lights unclipped
    // that the clip leaves (a line of text), so that the whole shape's coverage serves it cut.
    bool cut_alike = false;
    void (*draw_fn)(cairo_t *, const void *) = nullptr;
    const void *ctx = nullptr;
    void draw(cairo_t *cr) const { draw_fn(cr, ctx); }
};
// A reusable key buffer, so looking a shape up allocates nothing.
std::vector<int32_t> &shape_key_scratch();
// Writes the shape in an opaque colour from its kept coverage, clipped to the DC (and to
// user_clip, client coordinates, when given). False when the shape is not kept (too big, or
// cairo lit pixels past its bounds): the caller draws it with cairo.
bool draw_cached(Dc &dc, const ShapeKey &k, COLORREF color, const Rect *user_clip = nullptr);

// ---- Pixels written without cairo (coverage.cpp and round_segment.cpp) -----------------------

// What cairo writes on a 32-bit surface for an opaque colour.
inline uint32_t opaque_pixel(COLORREF c) {
    return 0xFF000000u | (static_cast<uint32_t>(GetRValue(c)) << 16) |
           (static_cast<uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}
// Asks for the cache lines of pixels [x0, x1) of a row, to be written. Ticks come 50 ms apart,
// and by then a shape's rows (each in a page of its own) have left the caches: asking for all
// their lines first lets the misses overlap instead of queueing behind one another.
inline void prefetch_pixels(unsigned char *row, int x0, int x1) {
    for (int x = x0; x < x1; x += 16) __builtin_prefetch(row + 4 * x, 1);
    __builtin_prefetch(row + 4 * (x1 - 1), 1);
}
std::size_t cached_shape_count();

// ---- Fonts (font.cpp) ---------------------------------------------------------------------

struct GlyphInfo {
    unsigned long index = 0;
    double advance = 0;
};

struct FontFace {
    cairo_scaled_font_t *scaled = nullptr;  // non-antialiased, hinted
    int ascent = 0, descent = 0, cell_height = 0;
    double em_pixels = 0;
    std::string family, style, file;
    bool fallback = false;  // the family asked for is not installed
    GlyphInfo glyphs[256];  // by code page 1252 byte
    ~FontFace();
};

// The face for a font description; looked up once per distinct description and kept.
std::shared_ptr<const FontFace> resolve_font(const LOGFONT &lf);
// The face a DC writes with: its selected font, or the system font.
const FontFace &selected_face(const Dc &dc);
// Splits trailing style words ("Bold", "Italic", ...) off a face name. weight is 0 when the
// name gives none; italic is set when it names a slanted style.
void split_face_name(const std::string &face, std::string &family, int &weight, bool &italic);
std::size_t font_cache_size();

// ---- Recording what the drawing layer is asked to do ----------------------------------------

struct Record {
    std::string op;             // the operation's name, e.g. "Polyline"
    HANDLE handle = 0;          // the DC, or the object the operation made or got
    std::vector<POINT> points;  // points passed
    std::vector<int32_t> args;  // other numeric arguments, in the order of the call
    std::string text;           // a string passed
    int32_t result = 0;
};

// While one exists, every drawing call of its session is appended to records(); they do not nest.
class Recorder {
  public:
    Recorder();
    ~Recorder();
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;
    const std::vector<Record> &records() const { return records_; }
    std::vector<Record> of(const std::string &op) const;
    void clear() { records_.clear(); }

  private:
    friend void record(Record r);
    std::vector<Record> records_;
};
bool recording();
void record(Record r);

}  // namespace plat::gdi
