// Icons: the .icon pixel art of the embedded resources, LoadIcon, and the icons' pixels for
// drawing (a cairo surface), for the display's window icon (ARGB words) and as a PNG file.
#include <map>
#include <memory>

#include "platform/core/user.h"
#include "platform/palette.h"
#include "platform/resource/resource.h"

namespace plat::resource {

namespace {

// The 16 colours of the classic palette, by the character that stands for each in an .icon file.
std::optional<uint32_t> palette(char c) {
    using namespace plat::palette;
    // Letter case matters: 'r' is maroon and 'R' is red. The dot for a transparent pixel is not a
    // colour here; parse_icon handles it before asking.
    switch (c) {
    case '0':
        return pixel(kBlack);
    case 'r':
        return pixel(kMaroon);
    case 'g':
        return pixel(kGreen);
    case 'y':
        return pixel(kOlive);
    case 'b':
        return pixel(kNavy);
    case 'm':
        return pixel(kPurple);
    case 'c':
        return pixel(kTeal);
    case 's':
        return pixel(kSilver);
    case 'd':
        return pixel(kGrey);
    case 'R':
        return pixel(kRed);
    case 'G':
        return pixel(kLime);
    case 'Y':
        return pixel(kYellow);
    case 'B':
        return pixel(kBlue);
    case 'M':
        return pixel(kFuchsia);
    case 'C':
        return pixel(kAqua);
    case 'W':
        return pixel(kWhite);
    default:
        return std::nullopt;
    }
}

struct SurfaceDeleter {
    void operator()(cairo_surface_t *s) const { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// Copies the pixels straight into cairo's memory. ARGB32 pixels are 32-bit words in the machine's
// own byte order, the same layout as img.argb, so whole words can be stored.
SurfacePtr make_surface(const IconImage &img) {
    SurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, img.width, img.height));
    // Cairo wants a flush before its pixels are touched directly and mark_dirty afterwards;
    // without them it may work from stale contents.
    cairo_surface_flush(s.get());
    unsigned char *data = cairo_image_surface_get_data(s.get());
    // The stride is in bytes and may exceed four times the width, so each row's address is
    // computed from it and not from the width.
    int stride = cairo_image_surface_get_stride(s.get());
    for (int y = 0; y < img.height; ++y) {
        auto *row = reinterpret_cast<uint32_t *>(data + y * stride);
        for (int x = 0; x < img.width; ++x) {
            uint32_t p = img.argb[static_cast<std::size_t>(y * img.width + x)];
            row[x] = (p >> 24)
                         ? p
                         : 0;  // alpha is all or nothing, so premultiplying changes nothing else
        }
    }
    cairo_surface_mark_dirty(s.get());
    return s;
}

struct Icon {
    ParsedIcon parsed;
    SurfacePtr surface;
};

// Handles are small numbers of their own so that a wrong handle is never another icon.
constexpr HICON kFirstHandle = 0x7E01;

// Built once and never changed, which keeps pointers to its entries valid and lets a handle be
// just a position in it. Files that do not parse are skipped and take up no handle.
const std::vector<Icon> &table() {
    static const std::vector<Icon> icons = [] {
        std::vector<Icon> v;
        for (const EmbeddedFile *f = embedded_files; f->name; ++f) {
            std::string_view name(f->name);
            if (name.size() < 5 || name.substr(name.size() - 5) != ".icon") continue;
            auto p = parse_icon(std::string_view(reinterpret_cast<const char *>(f->data), f->size));
            if (!p) continue;
            // The surface is made before *p is moved from, because it reads the pixels in p.
            SurfacePtr s = make_surface(p->image);
            v.push_back(Icon{std::move(*p), std::move(s)});
        }
        return v;
    }();
    return icons;
}

// Program and system icons are numbered separately, so both id and system must match. Of
// duplicates the first in the table is found.
const Icon *find(unsigned id, bool system) {
    for (const Icon &i : table())
        if (i.parsed.id == id && i.parsed.system == system) return &i;
    return nullptr;
}

const Icon *by_handle(HICON h) {
    // Refusing small values first keeps the subtraction from going below zero; it also turns away
    // 0, which LoadIcon returns for no icon. 0x7E03 gives index 2, valid when the table has at
    // least three icons.
    if (h < kFirstHandle) return nullptr;
    std::size_t index = static_cast<std::size_t>(h - kFirstHandle);
    return index < table().size() ? &table()[index] : nullptr;
}

}  // namespace

// Reads one ICON line, then rows of pixels, then END. The first mistake ends the parse with
// nullopt, and error, when given, is written only then.
std::optional<ParsedIcon> parse_icon(std::string_view text, std::string *error) {
    auto fail = [&](std::size_t line, const std::string &what) -> std::optional<ParsedIcon> {
        if (error) *error = "line " + std::to_string(line) + ": " + what;
        return std::nullopt;
    };
    ParsedIcon out;
    bool header = false, ended = false;
    std::size_t start = 0, n = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++n;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        // Skipped lines have already been counted in n, so messages name the true line of the
        // file.
        if (line.empty() || line.substr(0, 2) == "//") continue;
        if (ended) return fail(n, "text after END");
        if (!header) {
            std::string_view rest = line;
            if (rest.substr(0, 5) != "ICON ") return fail(n, "expected ICON id");
            rest.remove_prefix(5);
            unsigned id = 0;
            std::size_t i = 0;
            // Stopping once id passes 65535 keeps a long run of digits from overflowing: id is at
            // most 655359 here, and the test below refuses it.
            while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9' && id <= 65535)
                id = id * 10 + (rest[i++] - '0');
            if (i == 0 || id > 65535) return fail(n, "expected ICON id");
            rest.remove_prefix(i);
            if (rest == " SYSTEM")
                out.system = true;
            else if (!rest.empty())
                return fail(n, "expected ICON id [SYSTEM]");
            out.id = id;
            header = true;
            continue;
        }
        // No row can be mistaken for this line, since E, N and D are not palette characters.
        if (line == "END") {
            ended = true;
            continue;
        }
        IconImage &img = out.image;
        // The first row fixes the width. Later rows must equal it, so argb holds exactly width *
        // height pixels, as make_surface's indexing needs.
        if (img.height == 0) img.width = static_cast<int>(line.size());
        if (static_cast<int>(line.size()) != img.width || img.width > 256)
            return fail(n, "every row must have the first row's width");
        for (char c : line) {
            if (c == '.') {
                img.argb.push_back(0);
            } else if (auto rgb = palette(c)) {
                // A palette colour is made fully opaque and a dot fully transparent, so alpha is
                // only ever 0xFF or 0.
                img.argb.push_back(0xFF000000u | *rgb);
            } else {
                return fail(n, std::string("'") + c + "' is not a colour of the palette");
            }
        }
        if (++img.height > 256) return fail(n, "too many rows");
    }
    if (!header) return fail(n, "no ICON line");
    if (!ended) return fail(n, "no END");
    // This refuses an icon without rows, so make_surface is never given an empty image.
    if (out.image.height == 0) return fail(n, "no pixels");
    return out;
}

std::optional<IconImage> icon_image(unsigned id, bool system) {
    const Icon *i = find(id, system);
    if (!i) return std::nullopt;
    return i->parsed.image;
}

std::optional<IconImage> icon_image_of(HICON icon) {
    const Icon *i = by_handle(icon);
    if (!i) return std::nullopt;
    return i->parsed.image;
}

// Picks the program's icon with the lowest number, whatever the table order: of 5, 2 and 9 it
// returns 2. Equal numbers keep the earlier one, and system icons do not count.
std::optional<IconImage> program_icon() {
    std::optional<IconImage> first;
    unsigned lowest = 0;
    for (const Icon &i : table())
        if (!i.parsed.system && (!first || i.parsed.id < lowest)) {
            first = i.parsed.image;
            lowest = i.parsed.id;
        }
    return first;
}

// The table keeps ownership of the surface, so the caller must not destroy it. An unknown handle
// gives null.
cairo_surface_t *icon_surface(HICON icon) {
    const Icon *i = by_handle(icon);
    return i ? i->surface.get() : nullptr;
}

bool write_icon_png(unsigned id, const std::string &path, bool system) {
    const Icon *i = find(id, system);
    return i && cairo_surface_write_to_png(i->surface.get(), path.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace plat::resource

// With an instance: the program's own icon of that number; without: the system's.
HICON LoadIcon(HINSTANCE hInstance, uint16_t id) {
    using namespace plat::resource;
    const auto &icons = table();
    // The handle is the position plus kFirstHandle, which by_handle undoes: the third entry, k =
    // 2, gets 0x7E03. A zero instance makes the comparison ask for system icons.
    for (std::size_t k = 0; k < icons.size(); ++k)
        if (icons[k].parsed.id == id && icons[k].parsed.system == (hInstance == 0))
            return static_cast<HICON>(kFirstHandle + k);
    return 0;
}
