// Fonts: a LOGFONT resolved through fontconfig to a file, opened with FreeType, drawn by cairo.
// Lookups are cached per description, so a font made and deleted every tick costs a map lookup.
#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "lockcore/cp1252.h"
#include "platform/gdi/gdi_internal.h"

namespace plat::gdi {

namespace {

std::string lower(std::string s) {
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

FT_Library ft_library() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        FT_Init_FreeType(&l);
        return l;
    }();
    return lib;
}

const cairo_user_data_key_t kFtFaceKey{};

// What fontconfig chose for a family, weight and slant: a file, opened once.
struct Resolved {
    cairo_font_face_t *face = nullptr;
    FT_Face ft = nullptr;
    std::string family, style, file;
    bool fallback = false;
    ~Resolved() {
        if (face) cairo_font_face_destroy(face);
    }
};

// fontconfig loads its configuration on first use and keeps it; handing it back at exit keeps
// the leak check's report to memory that is really lost.
void init_fontconfig() {
    static const bool done = [] {
        FcInit();
        std::atexit(FcFini);
        return true;
    }();
    (void)done;
}

FcPattern *match(const std::string &family, int weight, bool italic,
                 std::set<std::string> *strong) {
    init_fontconfig();
    FcPattern *p = FcPatternCreate();
    if (!family.empty())
        FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.c_str()));
    FcPatternAddInteger(p, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(p, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(p, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    if (strong) {
        // The family asked for and its metric-compatible aliases (Arial: Liberation Sans, Arimo)
        // are bound strongly; the generic fallbacks that fontconfig appends are weak.
        FcValue v;
        FcValueBinding b;
        for (int i = 0; FcPatternGetWithBinding(p, FC_FAMILY, i, &v, &b) == FcResultMatch; ++i)
            if (v.type == FcTypeString && b == FcValueBindingStrong)
                strong->insert(lower(reinterpret_cast<const char *>(v.u.s)));
    }
    FcResult result;
    FcPattern *m = FcFontMatch(nullptr, p, &result);
    FcPatternDestroy(p);
    return m;
}

bool family_in(FcPattern *m, const std::set<std::string> &names) {
    FcChar8 *s = nullptr;
    for (int i = 0; FcPatternGetString(m, FC_FAMILY, i, &s) == FcResultMatch; ++i)
        if (names.count(lower(reinterpret_cast<const char *>(s)))) return true;
    return false;
}

std::unique_ptr<Resolved> open_match(FcPattern *m, bool italic, bool fallback) {
    auto r = std::make_unique<Resolved>();
    FcChar8 *s = nullptr;
    int index = 0;
    if (FcPatternGetString(m, FC_FILE, 0, &s) != FcResultMatch) return nullptr;
    r->file = reinterpret_cast<const char *>(s);
    FcPatternGetInteger(m, FC_INDEX, 0, &index);
    if (FcPatternGetString(m, FC_FAMILY, 0, &s) == FcResultMatch)
        r->family = reinterpret_cast<const char *>(s);
    if (FcPatternGetString(m, FC_STYLE, 0, &s) == FcResultMatch)
        r->style = reinterpret_cast<const char *>(s);
    r->fallback = fallback;
    if (FT_New_Face(ft_library(), r->file.c_str(), index, &r->ft) != 0) return nullptr;
    r->face = cairo_ft_font_face_create_for_ft_face(r->ft, FT_LOAD_DEFAULT);
    // The FreeType face lives as long as cairo's face does.
    cairo_font_face_set_user_data(r->face, &kFtFaceKey, r->ft,
                                  [](void *f) { FT_Done_Face(static_cast<FT_Face>(f)); });
    FcBool embolden = FcFalse;
    int slant = FC_SLANT_ROMAN;
    FcPatternGetBool(m, FC_EMBOLDEN, 0, &embolden);
    FcPatternGetInteger(m, FC_SLANT, 0, &slant);
    unsigned synth = 0;
    if (embolden) synth |= CAIRO_FT_SYNTHESIZE_BOLD;
    if (italic && slant == FC_SLANT_ROMAN) synth |= CAIRO_FT_SYNTHESIZE_OBLIQUE;
    if (synth) cairo_ft_font_face_set_synthesize(r->face, synth);
    return r;
}

// One lookup per family, weight and slant: null when no installed face carries that family or
// one of its metric-compatible aliases (fontconfig would quietly hand out an unrelated face).
// An empty family asks for the best sans-serif of that weight and slant.
const Resolved *resolve_family(const std::string &family, int weight, bool italic) {
    using Key = std::tuple<std::string, int, bool>;
    static std::map<Key, std::unique_ptr<Resolved>> cache;
    Key key{lower(family), weight, italic};
    if (auto it = cache.find(key); it != cache.end()) return it->second.get();

    std::set<std::string> strong;
    std::unique_ptr<Resolved> r;
    bool fallback = family.empty();
    if (FcPattern *m = match(fallback ? "sans-serif" : family, weight, italic, &strong)) {
        if (fallback || family_in(m, strong)) r = open_match(m, italic, fallback);
        FcPatternDestroy(m);
    }
    return (cache[key] = std::move(r)).get();
}

struct StyleWord {
    const char *word;
    int weight;  // 0: not a weight
    bool italic;
};
constexpr StyleWord kStyleWords[] = {
    {"thin", 100, false},      {"extralight", 200, false}, {"ultralight", 200, false},
    {"light", 300, false},     {"regular", 400, false},    {"normal", 400, false},
    {"book", 400, false},      {"medium", 500, false},     {"semibold", 600, false},
    {"demibold", 600, false},  {"demi", 600, false},       {"bold", 700, false},
    {"extrabold", 800, false}, {"ultrabold", 800, false},  {"black", 900, false},
    {"heavy", 900, false},     {"italic", 0, true},        {"oblique", 0, true},
};

std::shared_ptr<FontFace> make_face(const Resolved &res, int16_t lf_height) {
    auto f = std::make_shared<FontFace>();
    f->family = res.family;
    f->style = res.style;
    f->file = res.file;
    f->fallback = res.fallback;
    // A negative height is the character (em) height; a positive one the whole cell's.
    double units = res.ft->units_per_EM ? res.ft->units_per_EM : 2048;
    double cell_per_em = (res.ft->ascender - res.ft->descender) / units;
    if (cell_per_em <= 0) cell_per_em = 1.15;
    if (lf_height < 0)
        f->em_pixels = -static_cast<double>(lf_height);
    else if (lf_height > 0)
        f->em_pixels = lf_height / cell_per_em;
    else
        f->em_pixels = 12;

    cairo_matrix_t font_matrix, ctm;
    cairo_matrix_init_scale(&font_matrix, f->em_pixels, f->em_pixels);
    cairo_matrix_init_identity(&ctm);
    cairo_font_options_t *opts = cairo_font_options_create();
    // Crisp glyphs of whole-pixel advances, as the classic display drew them.
    cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_FULL);
    cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_ON);
    f->scaled = cairo_scaled_font_create(res.face, &font_matrix, &ctm, opts);
    cairo_font_options_destroy(opts);

    cairo_font_extents_t ext;
    cairo_scaled_font_extents(f->scaled, &ext);
    f->ascent = static_cast<int>(std::lround(ext.ascent));
    f->cell_height = static_cast<int>(std::lround(ext.ascent + ext.descent));
    f->descent = f->cell_height - f->ascent;

    for (int c = 0; c < 256; ++c) {
        char32_t u = lockcore::cp1252::to_unicode(static_cast<uint8_t>(c));
        // Control characters, and the code page's unassigned bytes (which stand for the C1
        // controls), show the missing-glyph box.
        unsigned long index = 0;
        if (u >= 0x20 && (u < 0x80 || u >= 0xA0)) {
            FT_Face ft = cairo_ft_scaled_font_lock_face(f->scaled);
            if (ft) index = FT_Get_Char_Index(ft, u);
            cairo_ft_scaled_font_unlock_face(f->scaled);
        }
        cairo_glyph_t g{index, 0, 0};
        cairo_text_extents_t te;
        cairo_scaled_font_glyph_extents(f->scaled, &g, 1, &te);
        f->glyphs[c] = GlyphInfo{index, te.x_advance};
    }
    return f;
}

using FaceKey = std::tuple<std::string, int, bool, int16_t>;
std::map<FaceKey, std::shared_ptr<const FontFace>> &face_cache() {
    static std::map<FaceKey, std::shared_ptr<const FontFace>> cache;
    return cache;
}

}  // namespace

uint32_t cp1252_to_unicode(uint8_t c) { return lockcore::cp1252::to_unicode(c); }

FontFace::~FontFace() {
    if (scaled) cairo_scaled_font_destroy(scaled);
}

void split_face_name(const std::string &face, std::string &family, int &weight, bool &italic) {
    std::vector<std::string> words;
    std::istringstream in(face);
    for (std::string w; in >> w;) words.push_back(w);
    weight = 0;
    italic = false;
    while (words.size() > 1) {
        std::string last = lower(words.back());
        const StyleWord *hit = nullptr;
        for (const StyleWord &s : kStyleWords)
            if (last == s.word) hit = &s;
        if (!hit) break;
        if (hit->weight && !weight) weight = hit->weight;
        if (hit->italic) italic = true;
        words.pop_back();
    }
    family.clear();
    for (const std::string &w : words) family += (family.empty() ? "" : " ") + w;
}

namespace {

// The hearts make the same font every tick: the last description found is looked at first,
// before the face name is lowered and the cache searched.
struct LastFace {
    char name[LF_FACESIZE + 1] = {};
    int32_t height = 0, weight = 0;
    bool italic = false;
    std::shared_ptr<const FontFace> face;
};

LastFace &last_face() {
    static LastFace last;
    return last;
}

// The face for a description, from the cache or found anew.
std::shared_ptr<const FontFace> find_face(const LOGFONT &lf, const char *name) {
    int weight = lf.lfWeight > 0 ? std::clamp<int>(lf.lfWeight, 1, 1000) : FW_NORMAL;
    bool italic = lf.lfItalic != 0;
    FaceKey key{lower(name), lf.lfWeight, italic, lf.lfHeight};
    auto &cache = face_cache();
    if (auto it = cache.find(key); it != cache.end()) return it->second;

    // The classic system font names have no file of their own here: they were sans-serifs
    // with Arial's proportions.
    std::string fam = lower(name);
    if (fam == "system" || fam == "helv" || fam == "ms sans serif" || fam == "ms shell dlg")
        fam = "arial";

    // A face name may carry its style ("Arial Bold"), which fontconfig would read as part of
    // the family: the whole name is tried first, as families such as "Arial Black" exist.
    const Resolved *res = fam.empty() ? nullptr : resolve_family(fam, weight, italic);
    if (!res) {
        std::string family;
        int name_weight = 0;
        bool name_italic = false;
        split_face_name(fam, family, name_weight, name_italic);
        // Weight 0 is the default weight; a style word in the name can make the font heavier
        // than an explicit weight, or set the weight when none is given.
        if (name_weight) weight = lf.lfWeight > 0 ? std::max(weight, name_weight) : name_weight;
        italic = italic || name_italic;
        if (family != fam || name_weight || name_italic)
            res = resolve_family(family, weight, italic);
        if (!res) res = resolve_family("", weight, italic);
    }
    std::shared_ptr<const FontFace> face = res ? make_face(*res, lf.lfHeight) : nullptr;
    if (face) cache[key] = face;
    return face;
}

}  // namespace

std::shared_ptr<const FontFace> resolve_font(const LOGFONT &lf) {
    char name[LF_FACESIZE + 1] = {};
    std::copy_n(lf.lfFaceName, LF_FACESIZE, name);
    LastFace &last = last_face();
    if (last.face && last.height == lf.lfHeight && last.weight == lf.lfWeight &&
        last.italic == (lf.lfItalic != 0) && std::strcmp(last.name, name) == 0)
        return last.face;
    std::shared_ptr<const FontFace> face = find_face(lf, name);
    if (face) {
        std::memcpy(last.name, name, sizeof name);
        last.height = lf.lfHeight, last.weight = lf.lfWeight, last.italic = lf.lfItalic != 0;
        last.face = face;
    }
    return face;
}

const FontFace &selected_face(const Dc &dc) {
    Font *f = find<Font>(dc.font);
    if (!f) f = find<Font>(GetStockObject(SYSTEM_FONT));
    if (f && !f->face) f->face = resolve_font(f->lf);
    if (f && f->face) return *f->face;
    static const FontFace
        empty{};  // no font at all is installed: text measures 0 and draws nothing
    return empty;
}

std::size_t font_cache_size() { return face_cache().size(); }

}  // namespace plat::gdi

using namespace plat::gdi;

HFONT CreateFontIndirect(const LOGFONT *lplf) {
    if (!lplf) return 0;
    Font f{*lplf, resolve_font(*lplf)};
    HFONT h = add_object(std::move(f));
    if (recording()) {
        char name[LF_FACESIZE + 1] = {};
        std::copy_n(lplf->lfFaceName, LF_FACESIZE, name);
        record(Record{"CreateFontIndirect",
                      h,
                      {},
                      {lplf->lfHeight, lplf->lfWeight, lplf->lfItalic},
                      name,
                      h});
    }
    return h;
}
